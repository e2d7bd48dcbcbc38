// Playlist operations on a full list of 32,767 entries.
#include "BenchCore.h"
#include "banlist/BanList.h"
#include "platform/Dialogs.h"
#include "playback/SongAdvance.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"
#include "tools/AddRemove.h"
#include "tools/FindInList.h"
#include "tools/Reorder.h"
#include "tools/SongsMenu.h"
#include "window/PlayingSongFollower.h"
#include "window/PlaylistView.h"

#include <QApplication>
#include <QListView>
#include <benchmark/benchmark.h>

namespace {

// Nothing here plays or asks: these stand-ins keep the benchmark about the playlist alone.
class SilentDialogs : public Dialogs
{
public:
    Answer message(const QString &, const QString &, Buttons, Icon) override { return answer; }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return typed; }

    // What every question and input box answers.
    Answer answer = Answer::Ok;
    std::optional<QString> typed;
};

using Fixture = BenchCore<SilentDialogs>;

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
        f.core.playlist->showListCount();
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
        f.core.playlist->renumberEntries();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ReNum)->Unit(benchmark::kMillisecond);

void BM_DoSngNam(benchmark::State &st)
{
    Fixture f;
    f.core.playlist->appendPaths(fullListPaths());
    f.core.state.currentListPath = f.core.state.homeFolder + QStringLiteral("Rock.Npl");
    qint16 song = 0;
    for (auto _ : st) {
        f.core.state.currentSong = song;
        benchmark::DoNotOptimize(f.core.playlist->showCurrentSong());
        song = qint16((song + 7919) % PlaylistModel::MaxEntries);
    }
}
BENCHMARK(BM_DoSngNam)->Unit(benchmark::kMicrosecond);

// Removing every other entry of a full list (target: under 50 ms).
void BM_RemovSngEveryOther(benchmark::State &st)
{
    Fixture f;
    f.core.state.banFilePath = f.core.state.homeFolder + QStringLiteral("Banned.Ini");
    const QStringList paths = fullListPaths();
    for (auto _ : st) {
        st.PauseTiming();
        f.core.model.setPaths(paths);
        f.core.state.currentSong = 0;
        QItemSelection odd;
        for (int r = 1; r < PlaylistModel::MaxEntries; r += 2)
            odd.select(f.core.model.index(r), f.core.model.index(r));
        f.core.selection.select(odd, QItemSelectionModel::ClearAndSelect);
        st.ResumeTiming();
        f.core.addRemove->removeSelectedEntries(false);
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
    f.core.state.bannedSongs = bans;
    f.core.ban->reindex();
    QStringList songs;
    for (int i = 0; i < 20000; ++i)
        songs << (i % 2 ? bans[i * 5] : QStringLiteral("/home/user/Music/New/Song %1.mp3").arg(i));
    for (auto _ : st) {
        int allowed = 0;
        for (const QString &s : songs)
            allowed += f.core.ban->mayAdd(s);
        benchmark::DoNotOptimize(allowed);
    }
}
BENCHMARK(BM_ChkBanLargeList)->Unit(benchmark::kMillisecond);

// Loading a full list with its state file (the list file read, parsed and shown).
void BM_LdList(benchmark::State &st)
{
    Fixture f;
    f.core.state.currentListPath = f.core.state.homeFolder + QStringLiteral("Full.Npl");
    f.core.playlist->appendPaths(fullListPaths());
    f.core.files->saveList();
    for (auto _ : st) {
        f.core.files->loadList();
        benchmark::DoNotOptimize(f.core.model.count());
    }
}
BENCHMARK(BM_LdList)->Unit(benchmark::kMillisecond);

// Saving a full list: the state file, the command file run by /bin/sh to make the backup, and
// the list file.
void BM_SavList(benchmark::State &st)
{
    Fixture f;
    f.core.state.currentListPath = f.core.state.homeFolder + QStringLiteral("Full.Npl");
    f.core.playlist->appendPaths(fullListPaths());
    for (auto _ : st)
        f.core.files->saveList();
}
BENCHMARK(BM_SavList)->Unit(benchmark::kMillisecond);

// The playback tick's share: one state file write.
void BM_SavList2(benchmark::State &st)
{
    Fixture f;
    f.core.state.currentListPath = f.core.state.homeFolder + QStringLiteral("Full.Npl");
    for (auto _ : st) {
        f.core.state.songPosition = Fixed4::fromRaw(f.core.state.songPosition.raw() + 160);
        f.core.files->saveListState();
    }
}
BENCHMARK(BM_SavList2)->Unit(benchmark::kMicrosecond);

// A full list in a shown view, as the main window has it.
struct ShownList : Fixture
{
    PlaylistView view;
    ShownList()
    {
        view.setUniformItemSizes(true);
        view.setModel(&core.model);
        view.setSelectionModel(&core.selection);
        view.resize(600, 400);
        view.show();
        core.playlist->appendPaths(fullListPaths());
        QCoreApplication::processEvents();
    }
};

// One click of a move button on the entry at the list's start, middle or end (target: under
// 1 ms). With the third argument 1, the repaint that follows is timed too: the rows in sight
// that changed, or the whole page when the moved entry is scrolled to from afar.
void BM_Moves(benchmark::State &st)
{
    ShownList f;
    const int button = int(st.range(0));
    const int from = int(st.range(1));
    const bool repaint = st.range(2) != 0;
    for (auto _ : st) {
        st.PauseTiming();
        f.core.playlist->setCurrent(from);
        QCoreApplication::processEvents();
        st.ResumeTiming();
        f.core.reorder->pressMoveButton(button);
        if (repaint)
            QCoreApplication::processEvents();
        st.PauseTiming();
        QCoreApplication::processEvents();
        f.core.model.move(f.core.playlist->selectedRows().value(0, from), from);
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_Moves)
    ->ArgsProduct({ { Reorder::ToTop, Reorder::Up5, Reorder::UpOne, Reorder::DownOne, Reorder::Down5,
                        Reorder::ToBottom },
        { 0, PlaylistModel::MaxEntries / 2, PlaylistModel::MaxEntries - 1 }, { 0, 1 } })
    // The untimed putting back costs more than the click: a fixed count keeps the run short.
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// A change of song by Next on a full list in a shown view, with the repaint that follows: from
// an entry in sight (row 0) or from one far out of sight (the middle of the list).
void BM_NextSong(benchmark::State &st)
{
    ShownList f;
    f.core.state.currentListPath = f.core.state.homeFolder + QStringLiteral("Full.Npl");
    const int from = int(st.range(0));
    for (auto _ : st) {
        st.PauseTiming();
        f.core.state.currentSong = qint16(from);
        QCoreApplication::processEvents();
        st.ResumeTiming();
        f.core.advance->nextSong();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_NextSong)->Arg(0)->Arg(PlaylistModel::MaxEntries / 2)->Unit(benchmark::kMicrosecond);

// The same with the main window's keeping of the song in sight, the view at the list's top before
// each change: from row 0 the new song is in sight already; from the middle the view goes to it,
// and the page it shows is drawn anew.
void BM_NextSongFollowed(benchmark::State &st)
{
    ShownList f;
    new PlayingSongFollower(f.core, &f.view);
    f.core.state.currentListPath = f.core.state.homeFolder + QStringLiteral("Full.Npl");
    const int from = int(st.range(0));
    for (auto _ : st) {
        st.PauseTiming();
        f.core.state.currentSong = qint16(from);
        f.view.scrollToTop();
        QCoreApplication::processEvents();
        st.ResumeTiming();
        f.core.advance->nextSong();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_NextSongFollowed)->Arg(0)->Arg(PlaylistModel::MaxEntries / 2)->Unit(benchmark::kMicrosecond);

// Sorting a full shuffled list by song name, keys included (target: under 50 ms).
void BM_SortSongs(benchmark::State &st)
{
    ShownList f;
    for (auto _ : st) {
        st.PauseTiming();
        f.core.reorder->shuffleSongs();
        QCoreApplication::processEvents();
        st.ResumeTiming();
        f.core.reorder->sortSongs();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SortSongs)->Unit(benchmark::kMillisecond);

// Shuffling a full list (target: under 20 ms).
void BM_RandomiseSongs(benchmark::State &st)
{
    ShownList f;
    for (auto _ : st) {
        f.core.reorder->shuffleSongs();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RandomiseSongs)->Unit(benchmark::kMillisecond);

// A Find that runs through a full list to its end without a match (target: under 10 ms).
void BM_FindToEnd(benchmark::State &st)
{
    Fixture f;
    f.core.playlist->appendPaths(fullListPaths());
    for (auto _ : st)
        f.core.find->findFirst(QStringLiteral("no such song"));
}
BENCHMARK(BM_FindToEnd)->Unit(benchmark::kMillisecond);

// Writing both copy files for a full list with numbered names (target: under 50 ms).
void BM_CreateCopyFile(benchmark::State &st)
{
    Fixture f;
    f.core.playlist->appendPaths(fullListPaths());
    f.dialogs.answer = Dialogs::Answer::Yes;
    f.dialogs.typed = QStringLiteral("/media/user/Stick/Copies");
    for (auto _ : st)
        f.core.songs->createCopyFile();
}
BENCHMARK(BM_CreateCopyFile)->Unit(benchmark::kMillisecond);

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
