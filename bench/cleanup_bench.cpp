// The clean-up commands at the sizes big collections reach: the media search against find over
// the same tree, the duplicate check on a full list, and the length check against
// gst-discoverer-1.0 over the same files. Each comparison runs both side by side in one process
// and reports the ratio.
//
// The search tree is made once by bench/make-media-tree (20,000 folders, 100,000 files); set
// TARN_MEDIA_TREE to reuse one already made.
#include "BenchCore.h"
#include "platform/Dialogs.h"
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
#include <QFileInfo>
#include <QListView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/resource.h>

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
        core.state.CurList = core.state.HomeDir + QStringLiteral("Bench.Npl");
        core.state.BanFile = core.state.HomeDir + QStringLiteral("Banned.Ini");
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
    const QByteArray find = "find '" + QFile::encodeName(tree)
        + "' -xdev \\( -iname '*.mp3' -o -iname '*.wav' -o -iname '*.wma' -o -iname '*.snd' -o -iname "
          "'*.mid' \\) >/dev/null";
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
        f.core.search->Srch();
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
        f.core.dupCheck->ChkDups();
        left = f.core.model.count();
    }
    st.counters["removed"] = n - left;
}
BENCHMARK(BM_ChkDupsFullList)->Unit(benchmark::kMillisecond);

// The length check over 500 short files (wav and mp3, a few corrupt), against
// gst-discoverer-1.0 over the same folder.
void BM_ChkLngVsDiscoverer(benchmark::State &st)
{
    QTemporaryDir folder;
    const QString fixtures = MediaFixtures::folder();
    const QString sources[]
        = { MediaFixtures::tone(fixtures, "wav", 1), MediaFixtures::tone(fixtures, "mp3", 1),
              MediaFixtures::tone(fixtures, "wav", 2), MediaFixtures::tone(fixtures, "mp3", 2) };
    const QString corrupt = MediaFixtures::corrupt(fixtures);
    QStringList files;
    for (int i = 0; i < 500; ++i) {
        const QString &source = i % 50 == 49 ? corrupt : sources[i % 4];
        const QString target = folder.filePath(
            QStringLiteral("song %1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(QFileInfo(source).suffix()));
        if (source.isEmpty() || !QFile::copy(source, target)) {
            st.SkipWithError("no fixtures");
            return;
        }
        files << target;
    }
    const QByteArray discoverer
        = "gst-discoverer-1.0 '" + QFile::encodeName(folder.path()) + "' >/dev/null 2>&1";
    Fixture f;
    double discovererTotal = 0, oursTotal = 0, discovererCpu = 0, oursCpu = 0;
    for (auto _ : st) {
        f.core.model.setPaths(files);
        QElapsedTimer t;
        double cpu = cpuSeconds(RUSAGE_CHILDREN);
        t.start();
        if (std::system(discoverer.constData()) != 0) {
            st.SkipWithError("gst-discoverer-1.0 failed");
            return;
        }
        const double theirs = elapsedSeconds(t);
        discovererCpu += cpuSeconds(RUSAGE_CHILDREN) - cpu;
        cpu = cpuSeconds(RUSAGE_SELF);
        t.start();
        f.core.lengthCheck->ChkLng();
        const double ours = elapsedSeconds(t);
        oursCpu += cpuSeconds(RUSAGE_SELF) - cpu;
        st.SetIterationTime(ours);
        if (f.core.model.count() != 0) {
            st.SkipWithError("short songs left in the list");
            return;
        }
        discovererTotal += theirs;
        oursTotal += ours;
    }
    const double iterations = double(st.iterations());
    st.counters["files_per_s"] = 500 * iterations / oursTotal;
    st.counters["discoverer_files_per_s"] = 500 * iterations / discovererTotal;
    st.counters["ratio"] = discovererTotal / oursTotal;
    // What each costs the machine, per file.
    st.counters["cpu_ms_per_file"] = 1000 * oursCpu / (500 * iterations);
    st.counters["discoverer_cpu_ms_per_file"] = 1000 * discovererCpu / (500 * iterations);
}
BENCHMARK(BM_ChkLngVsDiscoverer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
