// Playlist operations on a full list of 32,767 entries.
#include "app/Core.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MediaPlayer.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistModel.h"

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

struct Fixture {
    QTemporaryDir dir;
    SilentDialogs dialogs;
    SystemClock clock;
    LcgRandom random;
    IdlePlayer player;
    SettingsStore settings{dir.path() + QStringLiteral("/bench.ini")};
    Core core{{dialogs, clock, random, player, settings}, dir.path()};
};

QStringList fullListPaths()
{
    QStringList paths;
    paths.reserve(PlaylistModel::MaxEntries);
    for (int i = 0; i < PlaylistModel::MaxEntries; ++i)
        paths << QStringLiteral("/home/user/Music/Artist %1/Album %2/Song number %3.mp3").arg(i % 97).arg(i % 13).arg(i);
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
