// The clean-up commands at the sizes big collections reach: the media search against find over
// the same tree, the duplicate check on a full list, and the length check against
// gst-discoverer-1.0 and mediainfo over the same folders (short mp3s, long mp3s, a mix of the
// five formats, long FLAC and Opus files, corrupt files). Each comparison runs side by side in one process and reports ratios.
//
// Set TARN_LENGTH_FOLDER to add a row for the files of a folder of one's own.
//
// The search tree is made once by bench/make-media-tree (20,000 folders, 100,000 files); set
// TARN_MEDIA_TREE to reuse one already made.
#include "BenchCore.h"
#include "platform/Dialogs.h"
#include "platform/SongTypes.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistModel.h"
#include "search/MediaSearch.h"
#include "support/MediaFixtures.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"
#include "tools/DuplicateCheck.h"
#include "tools/LengthCheck.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The questions answered as a user who wants no questions would: search the drive, and No to
// everything else (no asking before removing, no banning).
class NoQuestions : public Dialogs
{
public:
    Answer message(const QString &text, const QString &, Buttons, Icon) override
    {
        return text.startsWith(QLatin1String("Search drive")) ? Answer::Yes : Answer::No;
    }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return {}; }
};

struct Fixture : BenchCore<NoQuestions>
{
    // The playlist as the window shows it.
    QListView view;

    Fixture()
    {
        core.state.currentListPath = core.state.homeFolder + QStringLiteral("Bench.Npl");
        core.state.banFilePath = core.state.homeFolder + QStringLiteral("Banned.Ini");
        view.setUniformItemSizes(true);
        view.setModel(&core.model);
        view.resize(600, 400);
        view.show();
    }
};

// User and system time of this process (all its threads) or of its waited-for children.
double cpuSeconds(int who)
{
    rusage u {};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double elapsedSeconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

QString mediaTree()
{
    static QTemporaryDir made;
    const QString given = qEnvironmentVariable("TARN_MEDIA_TREE");
    if (!given.isEmpty())
        return given;
    const QString root = made.path() + QStringLiteral("/tree");
    if (!QFileInfo::exists(root)) {
        const QString script
            = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("make-media-tree"));
        const QByteArray command
            = "python3 '" + QFile::encodeName(script) + "' '" + QFile::encodeName(root) + "' >/dev/null";
        if (std::system(command.constData()) != 0)
            return {};
    }
    return root;
}

// The whole command with no questions asked, against find over the same tree.
void BM_MediaSearchVsFind(benchmark::State &st)
{
    const QString tree = mediaTree();
    if (tree.isEmpty()) {
        st.SkipWithError("no tree");
        return;
    }
    // find looks for the same song types as the search.
    QByteArray names;
    for (const QString &e : SongTypes::extensions())
        names += (names.isEmpty() ? "" : " -o") + QByteArray(" -iname '*.") + e.toLatin1() + "'";
    const QByteArray find = "find '" + QFile::encodeName(tree) + "' -xdev \\(" + names + " \\) >/dev/null";
    Fixture f;
    f.core.addRemove->browser().setDrives({ { tree, tree } });
    // Both start from a warm cache.
    benchmark::DoNotOptimize(std::system(find.constData()));
    double findTotal = 0, oursTotal = 0;
    int found = 0;
    for (auto _ : st) {
        f.core.model.clear();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(std::system(find.constData()));
        const double findSeconds = elapsedSeconds(t);
        t.start();
        // The walk runs on a thread of its own and ends with finished().
        bool done = false;
        const QMetaObject::Connection ended
            = QObject::connect(f.core.search.get(), &MediaSearch::finished, [&done] { done = true; });
        f.core.search->searchDrives();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(ended);
        const double ours = elapsedSeconds(t);
        st.SetIterationTime(ours);
        findTotal += findSeconds;
        oursTotal += ours;
        found = f.core.model.count();
    }
    st.counters["songs"] = found;
    st.counters["find_s"] = findTotal / double(st.iterations());
    st.counters["ratio"] = oursTotal / findTotal;
}
BENCHMARK(BM_MediaSearchVsFind)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Removing without asking from a full list, a third of whose names are copies (target: under 1 s).
void BM_ChkDupsFullList(benchmark::State &st)
{
    Fixture f;
    QStringList paths;
    const int n = PlaylistModel::MaxEntries;
    const int unique = n - n / 3;
    for (int i = 0; i < n; ++i)
        paths << QStringLiteral("/home/user/Music/Artist %1/Album %2/Song number %3.mp3")
                     .arg(i % 97)
                     .arg(i % 13)
                     .arg(i < unique ? i : (i * 7919) % unique);
    int left = 0;
    for (auto _ : st) {
        st.PauseTiming();
        f.core.model.setPaths(paths);
        st.ResumeTiming();
        f.core.dupCheck->checkForDuplicates();
        left = f.core.model.count();
    }
    st.counters["removed"] = n - left;
}
BENCHMARK(BM_ChkDupsFullList)->Unit(benchmark::kMillisecond);

// The folders the length check is compared on: what users have, one kind to a row.
enum class LengthSet { ShortMp3, LongMp3, Mixed, Corrupt, LongFlac, LongOpus, Own };

// An mp3 as users have them: made by the lame encoder, whose Info header gives the length as soon
// as the file is open. (Frames alone, as the test fixtures write them, make every tool look
// further into the file, and the slowest most.) Kept beside the fixtures for the next run.
QString lameMp3(const QString &fixtures, int seconds)
{
    const QString path = fixtures + QStringLiteral("/lame-%1s.mp3").arg(seconds);
    if (QFileInfo::exists(path))
        return path;
    const QString wav = MediaFixtures::tone(fixtures, "wav", seconds);
    if (wav.isEmpty())
        return {};
    QProcess lame;
    lame.start(QStringLiteral("lame"), { QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
                                           QStringLiteral("--cbr"), wav, path + QStringLiteral(".part") });
    if (!lame.waitForFinished(600000) || lame.exitStatus() != QProcess::NormalExit || lame.exitCode() != 0) {
        std::fprintf(stderr, "cleanup_bench: lame could not encode %s (scripts/install-deps installs it)\n",
            qPrintable(wav));
        return {};
    }
    return QFile::rename(path + QStringLiteral(".part"), path) ? path : QString();
}

// Files of the set in a folder of their own, with varied names. Small files are copies; the long
// ones are hard links to a few encodings (500 copies of a 4 minute song would be 2 GB), which
// every tool reads the same way.
QStringList makeLengthSet(LengthSet set, const QString &folder)
{
    const QString fixtures = MediaFixtures::folder();
    QStringList sources;
    int count = 500;
    switch (set) {
    case LengthSet::ShortMp3:
        sources << lameMp3(fixtures, 5);
        break;
    case LengthSet::LongMp3:
        sources << lameMp3(fixtures, 180) << lameMp3(fixtures, 240) << lameMp3(fixtures, 300);
        break;
    case LengthSet::Mixed:
        sources << MediaFixtures::tone(fixtures, "wav", 5) << lameMp3(fixtures, 5)
                << MediaFixtures::tone(fixtures, "wma", 5) << MediaFixtures::midi(fixtures)
                << MediaFixtures::tone(fixtures, "wav", 30) << lameMp3(fixtures, 240)
                << MediaFixtures::tone(fixtures, "wma", 60) << lameMp3(fixtures, 12);
        break;
    case LengthSet::LongFlac:
    case LengthSet::LongOpus: {
        // The formats music is kept in today, at the lengths of songs.
        const char *ext = set == LengthSet::LongFlac ? "flac" : "opus";
        sources << MediaFixtures::tone(fixtures, ext, 180) << MediaFixtures::tone(fixtures, ext, 240)
                << MediaFixtures::tone(fixtures, ext, 300);
        count = 200;
        break;
    }
    case LengthSet::Corrupt:
        sources << MediaFixtures::corrupt(fixtures) << MediaFixtures::wavWithGarbage(fixtures)
                << MediaFixtures::empty(fixtures);
        count = 60;
        break;
    case LengthSet::Own: {
        // A folder of one's own (TARN_LENGTH_FOLDER): its files, as they are.
        QStringList files;
        const QDir own(qEnvironmentVariable("TARN_LENGTH_FOLDER"));
        for (const QString &name : own.entryList(QDir::Files, QDir::Name))
            files << own.filePath(name);
        return files;
    }
    }
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString &source = sources[i % sources.size()];
        if (source.isEmpty())
            return {};
        const QString target = QDir(folder).filePath(QStringLiteral("Artist %1 - Song %2.%3")
                                                         .arg(i % 37)
                                                         .arg(i, 3, 10, QLatin1Char('0'))
                                                         .arg(QFileInfo(source).suffix()));
        const bool made = QFileInfo(source).size() > 1024 * 1024
            ? ::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0
            : QFile::copy(source, target);
        if (!made)
            return {};
        files << target;
    }
    return files;
}

// Runs a tool over the folder; false when it could not run.
bool runTool(const QByteArray &command, double *seconds, double *cpu)
{
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    const int rc = std::system(command.constData());
    *seconds += elapsedSeconds(t);
    *cpu += cpuSeconds(RUSAGE_CHILDREN) - before;
    return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) != 127;
}

// The length check as the Songs menu runs it (No to asking, No to banning), settings and state
// file writes included, against gst-discoverer-1.0 and mediainfo over the same folder, one after
// the other in each round so that the machine's load falls on all alike.
void BM_ChkLng(benchmark::State &st, LengthSet set)
{
    QTemporaryDir made;
    const QString folder = set == LengthSet::Own ? qEnvironmentVariable("TARN_LENGTH_FOLDER") : made.path();
    const QStringList files = makeLengthSet(set, folder);
    if (files.isEmpty()) {
        st.SkipWithError("no fixtures");
        return;
    }
    const QByteArray quoted = "'" + QFile::encodeName(folder) + "'";
    const QByteArray discoverer = "gst-discoverer-1.0 " + quoted + " >/dev/null 2>&1";
    const QByteArray mediainfo = "mediainfo " + quoted + " >/dev/null 2>&1";
    const bool haveMediainfo = std::system("command -v mediainfo >/dev/null 2>&1") == 0;
    // Both tools start from a warm cache, as the length check does after its first round.
    benchmark::DoNotOptimize(std::system(discoverer.constData()));

    Fixture f;
    // The longest a single file held the check: from one song's index in the settings to the next.
    QElapsedTimer sinceIndex;
    double longestFile = 0;
    f.settings.setWriteObserver([&](const QString &section, const QString &key, const QString &) {
        if (section != QLatin1String("List") || key != QLatin1String("Index"))
            return;
        if (sinceIndex.isValid())
            longestFile = std::max(longestFile, elapsedSeconds(sinceIndex));
        sinceIndex.start();
    });
    const double n = double(files.size());
    double discovererTotal = 0, mediainfoTotal = 0, oursTotal = 0;
    double discovererCpu = 0, mediainfoCpu = 0, oursCpu = 0;
    int left = 0;
    for (auto _ : st) {
        f.core.model.setPaths(files);
        if (!runTool(discoverer, &discovererTotal, &discovererCpu)) {
            st.SkipWithError("gst-discoverer-1.0 failed");
            return;
        }
        if (haveMediainfo)
            runTool(mediainfo, &mediainfoTotal, &mediainfoCpu);
        const double cpu = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer t;
        t.start();
        sinceIndex.invalidate();
        f.core.lengthCheck->checkLengths();
        // Should the command hand its work to the event loop, it ends when the program is no longer busy.
        // (Qt's overload with a time limit never waits for events: it would spin a core.)
        while (!f.core.state.notBusy)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ours = elapsedSeconds(t);
        oursCpu += cpuSeconds(RUSAGE_SELF) - cpu;
        st.SetIterationTime(ours);
        oursTotal += ours;
        left = f.core.model.count();
    }
    const double rounds = double(st.iterations());
    st.counters["files"] = n;
    st.counters["left"] = left;
    st.counters["files_per_s"] = n * rounds / oursTotal;
    st.counters["discoverer_files_per_s"] = n * rounds / discovererTotal;
    st.counters["ratio_to_discoverer"] = discovererTotal / oursTotal;
    if (haveMediainfo) {
        st.counters["mediainfo_files_per_s"] = n * rounds / mediainfoTotal;
        st.counters["ratio_to_mediainfo"] = mediainfoTotal / oursTotal;
    }
    // What each costs the machine, per file.
    st.counters["cpu_ms_per_file"] = 1000 * oursCpu / (n * rounds);
    st.counters["discoverer_cpu_ms_per_file"] = 1000 * discovererCpu / (n * rounds);
    st.counters["longest_file_ms"] = 1000 * longestFile;
}
BENCHMARK_CAPTURE(BM_ChkLng, short_mp3_5s, LengthSet::ShortMp3)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChkLng, long_mp3_3_to_5min, LengthSet::LongMp3)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChkLng, mixed_wav_mp3_wma_mid, LengthSet::Mixed)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChkLng, long_flac_3_to_5min, LengthSet::LongFlac)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChkLng, long_opus_3_to_5min, LengthSet::LongOpus)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChkLng, corrupt, LengthSet::Corrupt)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
// Only with TARN_LENGTH_FOLDER set.
const bool ownFolder = !qEnvironmentVariableIsEmpty("TARN_LENGTH_FOLDER")
    && benchmark::RegisterBenchmark("BM_ChkLng/own_folder", BM_ChkLng, LengthSet::Own)
           ->UseManualTime()
           ->Iterations(2)
           ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
