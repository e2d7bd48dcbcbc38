// Writing the playback state file, as the tick does many times a second: rewritten in place
// through the kept-open file, against replacing it through a temporary file and a rename, which
// makes ext4 flush the data and free the old blocks every time.
#include "platform/ByteFiles.h"
#include "platform/RewrittenFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Three state lines whose length changes now and then, as a position's trailing zeros come and go.
QByteArray stateText(int i)
{
    return " 3 \r\n 215.5467 \r\n " + QByteArray::number(i % 1000 == 0 ? i / 1000 : i * 1.0161, 'g', 9)
        + " \r\n";
}

void BM_StateRewrittenInPlace(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("List.Npi")));
    RewrittenFile file;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(file.write(path, stateText(++i)));
}
BENCHMARK(BM_StateRewrittenInPlace);

void BM_StateReplacedByRename(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("List.Npi")));
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ByteFiles::writeWhole(path, stateText(++i)));
}
BENCHMARK(BM_StateReplacedByRename);

} // namespace

BENCHMARK_MAIN();
