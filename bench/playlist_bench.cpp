// Playlist operations on a full list of 32,767 entries.
#include "app/Core.h"
#include "banlist/BanList.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MediaPlayer.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"
#include "tools/AddRemove.h"

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Nothing here plays or asks: these stand-ins keep the benchmark about the playlist alone.
class SilentDialogs : public Dialogs
{
public:
    Answer message(const QString &, const QString &, Buttons, Icon) override { return Answer::Ok; }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return {}; }
};

class IdlePlayer : public MediaPlayer
{
public:
    QString FileName() const override { return m_file; }
    void setFileName(const QString &path) override { m_file = path; }
    double CurrentPosition() const override { return 0; }
    void setCurrentPosition(double) override { }
    double Duration() const override { return 0; }
    int PlayState() const override { return 0; }
    void Play() override { }
    void Pause() override { }

private:
    QString m_file;
};

struct Fixture
{
    QTemporaryDir dir;
    SilentDialogs dialogs;
    SystemClock clock;
    LcgRandom random;
    IdlePlayer player;
    SettingsStore settings { dir.path() + QStringLiteral("/bench.ini") };
    Core core { { dialogs, clock, random, player, settings }, dir.path() };
};

QStringList fullListPaths()
{
    QStringList paths;
    paths.reserve(PlaylistModel::MaxEntries);
    for (int i = 0; i < PlaylistModel::MaxEntries; ++i)
        paths << QStringLiteral("/home/user/Music/Artist %1/Album %2/Song number %3.mp3")
                     .arg(i % 97)
                     .arg(i % 13)
                     .arg(i);
    return paths;
}

// Filling the view shown in a list view with a full list.
void BM_FillView(benchmark::State &st)
{
    Fixture f;
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&f.core.model);
    view.resize(600, 400);
    view.show();
    const QStringList paths = fullListPaths();
    for (auto _ : st) {
        f.core.model.clear();
        f.core.playlist->appendPaths(paths);
        QCoreApplication::processEvents();
        f.core.playlist->DoCnt();
    }
}
BENCHMARK(BM_FillView)->Unit(benchmark::kMillisecond);

void BM_ReNum(benchmark::State &st)
{
    Fixture f;
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&f.core.model);
    view.setSelectionModel(&f.core.selection);
    view.show();
    f.core.playlist->appendPaths(fullListPaths());
    for (auto _ : st) {
        f.core.playlist->ReNum();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ReNum)->Unit(benchmark::kMillisecond);

void BM_DoSngNam(benchmark::State &st)
{
    Fixture f;
    f.core.playlist->appendPaths(fullListPaths());
    f.core.state.CurList = f.core.state.HomeDir + QStringLiteral("Rock.Npl");
    qint16 song = 0;
    for (auto _ : st) {
        f.core.state.CurSong = song;
        benchmark::DoNotOptimize(f.core.playlist->DoSngNam());
        song = qint16((song + 7919) % PlaylistModel::MaxEntries);
    }
}
BENCHMARK(BM_DoSngNam)->Unit(benchmark::kMicrosecond);

// Removing every other entry of a full list (target: under 50 ms).
void BM_RemovSngEveryOther(benchmark::State &st)
{
    Fixture f;
    f.core.state.BanFile = f.core.state.HomeDir + QStringLiteral("Banned.Ini");
    const QStringList paths = fullListPaths();
    for (auto _ : st) {
        st.PauseTiming();
        f.core.model.setPaths(paths);
        f.core.state.CurSong = 0;
        QItemSelection odd;
        for (int r = 1; r < PlaylistModel::MaxEntries; r += 2)
            odd.select(f.core.model.index(r), f.core.model.index(r));
        f.core.selection.select(odd, QItemSelectionModel::ClearAndSelect);
        st.ResumeTiming();
        f.core.addRemove->RemovSng(false);
    }
}
BENCHMARK(BM_RemovSngEveryOther)->Unit(benchmark::kMillisecond);

// Checking 20,000 songs, half of them banned, against a ban list of 100,000 (target: under
// 100 ms).
void BM_ChkBanLargeList(benchmark::State &st)
{
    Fixture f;
    QStringList bans;
    bans.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        bans << QStringLiteral("/home/user/Music/Banned %1/Song number %2.mp3").arg(i % 211).arg(i);
    f.core.state.BanList = bans;
    f.core.ban->reindex();
    QStringList songs;
    for (int i = 0; i < 20000; ++i)
        songs << (i % 2 ? bans[i * 5] : QStringLiteral("/home/user/Music/New/Song %1.mp3").arg(i));
    for (auto _ : st) {
        int allowed = 0;
        for (const QString &s : songs)
            allowed += f.core.ban->ChkBan(s);
        benchmark::DoNotOptimize(allowed);
    }
}
BENCHMARK(BM_ChkBanLargeList)->Unit(benchmark::kMillisecond);

// Loading a full list with its state file (the list file read, parsed and shown).
void BM_LdList(benchmark::State &st)
{
    Fixture f;
    f.core.state.CurList = f.core.state.HomeDir + QStringLiteral("Full.Npl");
    f.core.playlist->appendPaths(fullListPaths());
    f.core.files->SavList();
    for (auto _ : st) {
        f.core.files->LdList();
        benchmark::DoNotOptimize(f.core.model.count());
    }
}
BENCHMARK(BM_LdList)->Unit(benchmark::kMillisecond);

// Saving a full list: the state file, the command file run by /bin/sh to make the backup, and
// the list file.
void BM_SavList(benchmark::State &st)
{
    Fixture f;
    f.core.state.CurList = f.core.state.HomeDir + QStringLiteral("Full.Npl");
    f.core.playlist->appendPaths(fullListPaths());
    for (auto _ : st)
        f.core.files->SavList();
}
BENCHMARK(BM_SavList)->Unit(benchmark::kMillisecond);

// The playback tick's share: one state file write.
void BM_SavList2(benchmark::State &st)
{
    Fixture f;
    f.core.state.CurList = f.core.state.HomeDir + QStringLiteral("Full.Npl");
    for (auto _ : st) {
        f.core.state.SongPos = Fixed4::fromRaw(f.core.state.SongPos.raw() + 160);
        f.core.files->SavList2();
    }
}
BENCHMARK(BM_SavList2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
