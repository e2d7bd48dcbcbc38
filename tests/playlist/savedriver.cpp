// Saves a playlist over and over through the real saveList and saveListState, for the crash test
// that kills it at random moments. Usage: savedriver <home folder>. Prints "ready" once the
// first save is on disk.
#include "CrashTestLists.h"
#include "platform/Dialogs.h"
#include "platform/MediaPlayer.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"
#include "session/Core.h"
#include "support/FakeClock.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
// Nobody answers: every question gets its first button.
class NobodyDialogs : public Dialogs
{
public:
    Answer message(const QString &, const QString &, Buttons b, Icon) override
    {
        return b == Buttons::RetryCancel ? Answer::Retry : Answer::Ok;
    }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return {}; }
};

// The driver plays nothing; a silent player keeps it quick to start.
class SilentPlayer : public MediaPlayer
{
public:
    QString fileName() const override { return {}; }
    void setFileName(const QString &) override { }
    double currentPosition() const override { return 0; }
    void setCurrentPosition(double) override { }
    double duration() const override { return 0; }
    int playState() const override { return 0; }
    void play() override { }
    void pause() override { }
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    NobodyDialogs dialogs;
    FakeClock clock;
    LcgRandom random;
    SilentPlayer player;
    SettingsStore settings(home + QStringLiteral("/driver.ini"));
    Core core({ dialogs, clock, random, player, settings }, home);
    core.state.currentListPath = core.state.homeFolder + QStringLiteral("Crash.Npl");

    for (int round = 0;; ++round) {
        core.model.setPaths(crashTestList(round % 2));
        core.state.currentSong = qint16(round % 100);
        core.files->saveList();
        if (round == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
        // The playback tick between saves.
        for (int tick = 0; tick < 200; ++tick) {
            core.state.songPosition = Fixed4::fromRaw(tick * 1234);
            core.state.songLength = Fixed4::fromRaw(round * 98765);
            core.files->saveListState();
        }
    }
}
