// The ban file.
#include "FuzzCheck.h"

#include "banlist/BanFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QStringList entries = BanFormat::parse(bytes);
    QStringList kept;
    for (const QString &e : entries) {
        FUZZ_CHECK(!e.contains(QLatin1Char('\r')) && !e.contains(QLatin1Char('\n')));
        if (!e.isEmpty())
            kept << e;
    }
    // Empty lines are read and dropped on writing; everything else comes back as it was.
    const QByteArray out = BanFormat::format(entries);
    FUZZ_CHECK(BanFormat::parse(out) == kept);
    FUZZ_CHECK(BanFormat::format(kept) == out);
    if (canonicalLines(bytes))
        FUZZ_CHECK(out == bytes);
    return 0;
}
