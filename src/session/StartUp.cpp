#include "session/StartUp.h"

#include "app/AppSettings.h"
#include "app/CommandSwitches.h"
#include "app/LevellingSetting.h"
#include "app/NumberText.h"
#include "app/SettingsKeys.h"
#include "banlist/BanList.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MediaPlayer.h"
#include "platform/Random.h"
#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/RecentLists.h"
#include "session/Core.h"
#include "session/Shutdown.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {
// How often the splash wait looks at the clock; events run in between.
constexpr int SplashPollMs = 20;
constexpr double SecondsPerDay = 86400;
} // namespace

StartUp::StartUp(Core &core)
    : m_core(core)
{
}

double StartUp::secondsSince(double start, double now)
{
    double d = now - start;
    // The clock restarts at midnight: a start late in the day and a reading early the next.
    if (d < -1)
        d += SecondsPerDay;
    return d;
}

void StartUp::status(const char *text)
{
    m_core.display.setStatus(QLatin1String(text));
    // Let the splash window repaint.
    QCoreApplication::processEvents();
}

void StartUp::waitForSplash()
{
    const double start = m_core.state.startTime;
    QEventLoop loop;
    while (secondsSince(start, m_core.clock.secondsSinceMidnight()) <= 2) {
        QTimer::singleShot(SplashPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void StartUp::run(const QStringList &arguments)
{
    AppState &s = m_core.state;
    AppSettings &settings = *m_core.appSettings;
    Playlist &playlist = *m_core.playlist;

    // The start time the splash waits from, and the caption before anything loads.
    s.startTime = int(NumberText::roundHalfEven(m_core.clock.secondsSinceMidnight()));
    s.startingUp = true;
    m_core.display.setCaption(QLatin1String(Title));
    // A clean slate: no history, nothing busy, the ban file in the data folder.
    status("Getting Registry Information");
    s.songHistory.fill(0);
    s.notBusy = true;
    s.banFilePath = s.homeFolder + QLatin1String("Banned.Ini");
    // The list to open; with none saved the user chooses or creates one.
    s.currentListPath
        = AppSettings::readList(settings.read(Keys::List.section, Keys::List.key, Keys::List.defaultText));
    if (s.currentListPath.isEmpty()) {
        m_core.dialogs.message(
            QStringLiteral("No file to open.\r\nChoose a file to open or create a new one."));
        m_core.ui.showOpener(true);
    }
    // The play mode, the default play state and the intro mode, with their menus' marks.
    s.playMode = PlayMode(AppSettings::readPlayMode(
        settings.read(Keys::PMode.section, Keys::PMode.key, Keys::PMode.defaultText)));
    m_core.advance->playModeChanged();
    s.defaultPlay = AppSettings::readDefPlay(
        settings.read(Keys::DefaultPlay.section, Keys::DefaultPlay.key, Keys::DefaultPlay.defaultText));
    s.introductionMode = AppSettings::readBool(
        settings.read(Keys::IMode.section, Keys::IMode.key, Keys::IMode.defaultText), false);
    LevellingSetting::restore(m_core.state, *m_core.appSettings, m_core.player);
    m_core.display.menusChanged();
    // The browser opens on the saved folder, else the fallback, without a message.
    status("Verifying Directories");
    QString dir = settings.read(Keys::Dir.section, Keys::Dir.key, Keys::Dir.defaultText);
    if (dir.isEmpty())
        dir = AppPaths::userHome();
    if (!m_core.addRemove->browser().setFolder(dir))
        m_core.addRemove->browser().setFolder(AppPaths::userHome());
    // Whether the last run ended cleanly, before this run's mark replaces it below.
    s.cleanClose = AppSettings::readBool(
        settings.read(Keys::Close.section, Keys::Close.key, Keys::Close.defaultText), true);
    // The list and its state.
    status("Loading Playlist");
    m_core.files->loadList();
    // The banned files.
    status("Loading Banned Files");
    m_core.ban->loadBanList();
    // A current song past the list's end starts over; otherwise, after a run that did not end
    // cleanly, the user is asked whether that song was the cause.
    if (!m_core.ui.openerShowing()) {
        if (s.currentSong >= playlist.count())
            s.currentSong = 0;
        else
            m_core.shutdown->checkAfterCrash();
    }
    // Until the orderly end says otherwise, this run counts as one that did not end cleanly.
    settings.write(Keys::Close.section, Keys::Close.key, QLatin1String(Keys::False));
    // The current song is the one the state file names.
    if (playlist.count() > 0 && s.currentSong >= 0 && s.currentSong < playlist.count())
        playlist.setCurrent(s.currentSong);
    // The random numbers differ from run to run.
    m_core.random.seed(m_core.clock.secondsSinceMidnight());
    // The recent lists; with the Open window up, the main window hides once start-up ends.
    status("Loading Last Lists");
    m_core.recent->loadRecentLists();
    if (m_core.ui.openerShowing())
        m_core.ui.startHideTimer();
    // The current song is loaded and held, ready to play.
    status("Loading Song");
    m_core.player.setFileName(playlist.showCurrentSong());
    status("Done Loading Song");
    m_core.player.pause();
    // Asked to start minimised: the main window hides once start-up ends.
    if (CommandSwitches::hasMinSwitch(arguments)) {
        status("Minimising");
        m_core.ui.startHideTimer();
    }
    // The popup menu's marks for the play state, and the update check when the user wants it.
    m_core.ui.updatePopupChecks();
    s.autoUpdateCheck = AppSettings::readBool(
        settings.read(Keys::UpdateAuto.section, Keys::UpdateAuto.key, Keys::UpdateAuto.defaultText), true);
    m_core.display.menusChanged();
    if (s.autoUpdateCheck)
        m_core.ui.startUpdateCheckTimer();
    // The splash stays at least its two seconds, then goes.
    status("");
    waitForSplash();
    m_core.ui.closeSplash();
    // Playing, paused or stopped as the user chose, unless a list is still to be opened.
    if (!m_core.ui.openerShowing())
        applyDefaultPlayState();
    // The playback tick starts, the window fills the screen, and start-up is over.
    m_core.advance->enableTick(true);
    m_core.ui.fillScreen();
    s.startingUp = false;
    m_core.ui.startUpEnded();
}

void StartUp::applyDefaultPlayState()
{
    AppState &s = m_core.state;
    MediaPlayer &player = m_core.player;
    const bool loaded = !player.fileName().isEmpty();
    switch (s.defaultPlay) {
    case 0:
        if (Fixed4::fromDouble(player.duration()) == s.songLength)
            player.setCurrentPosition(s.songPosition.toDouble());
        if (loaded)
            player.play();
        m_core.transport->pressButton(1);
        break;
    case 1:
        player.setCurrentPosition(0);
        if (loaded)
            player.play();
        m_core.transport->pressButton(1);
        break;
    default:
        if (loaded)
            player.pause();
        player.setCurrentPosition(0);
        m_core.transport->pressButton(3);
        break;
    }
    m_core.transport->showSongTimes();
}
