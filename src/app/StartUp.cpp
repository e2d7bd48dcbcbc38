/*
 * Brings the program from its saved settings to a ready player in a fixed order of steps. run()
 * reads settings into the shared state, loads the playlist and the ban list, gives the player its
 * song, waits for the splash and then applies the default play state. status() and waitForSplash()
 * let events run, so other handlers can come in between the steps, and StartingUp tells them that
 * start-up is still going on. CleanClose is read before the same key is overwritten with "False"
 * for this run.
 */
#include "app/StartUp.h"

#include "app/AppSettings.h"
#include "app/Core.h"
#include "app/NumberText.h"
#include "app/SettingsKeys.h"
#include "app/Shutdown.h"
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

// The switch counts in any letter case and anywhere in an argument, so "-min" and "--Minimised"
// both match.
bool StartUp::hasMinSwitch(const QStringList &arguments)
{
    return arguments.join(QLatin1Char(' ')).toUpper().contains(QLatin1String("-MIN"));
}

// StartTime is rounded to a whole second and can lie up to half a second ahead of the clock: a
// start at 100.7 is kept as 101, and a reading of 100.8 gives -0.2, which must not count as a new
// day. A start at 86399 read at 1 gives -86398, and adding a day makes it 2.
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
    const double start = m_core.state.StartTime;
    QEventLoop loop;
    // The two seconds count from the beginning of run(), so slow loading uses them up and the loop
    // may not run at all.
    while (secondsSince(start, m_core.clock.secondsSinceMidnight()) <= 2) {
        // Ends exec() after one poll interval, so that the clock is looked at again even when no
        // other event comes.
        QTimer::singleShot(SplashPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void StartUp::run(const QStringList &arguments)
{
    AppState &s = m_core.state;
    AppSettings &settings = *m_core.appSettings;
    Playlist &playlist = *m_core.playlist;

    // 1-2
    s.StartTime = int(NumberText::roundHalfEven(m_core.clock.secondsSinceMidnight()));
    s.StartingUp = true;
    m_core.display.setCaption(QLatin1String(Title));
    // 3-4
    status("Getting Registry Information");
    s.SongHistory.fill(0);
    s.NotBusy = true;
    s.BanFile = s.HomeDir + QLatin1String("Banned.Ini");
    // 5
    s.CurList
        = AppSettings::readList(settings.read(Keys::List.section, Keys::List.key, Keys::List.defaultText));
    if (s.CurList.isEmpty()) {
        m_core.dialogs.message(
            QStringLiteral("No file to open.\r\nChoose a file to open or create a new one."));
        // The Open window does not block, so start-up goes on behind it; later steps ask
        // openerShowing() and then leave out the song check and the default play state.
        m_core.ui.showOpener(true);
    }
    // 6-8
    s.PlayMode = AppSettings::readPlayMode(
        settings.read(Keys::PMode.section, Keys::PMode.key, Keys::PMode.defaultText));
    m_core.advance->ChngP();
    s.DefPlay = AppSettings::readDefPlay(
        settings.read(Keys::DefaultPlay.section, Keys::DefaultPlay.key, Keys::DefaultPlay.defaultText));
    s.IntroMode = AppSettings::readBool(
        settings.read(Keys::IMode.section, Keys::IMode.key, Keys::IMode.defaultText), false);
    m_core.display.menusChanged();
    // 9: the saved folder, else the fallback, without a message.
    status("Verifying Directories");
    QString dir = settings.read(Keys::Dir.section, Keys::Dir.key, Keys::Dir.defaultText);
    if (dir.isEmpty())
        dir = AppPaths::userHome();
    if (!m_core.ui.setBrowserFolder(dir))
        m_core.ui.setBrowserFolder(AppPaths::userHome());
    // 10
    s.CleanClose = AppSettings::readBool(
        settings.read(Keys::Close.section, Keys::Close.key, Keys::Close.defaultText), true);
    // 11
    status("Loading Playlist");
    m_core.files->LdList();
    // 12
    status("Loading Banned Files");
    m_core.ban->LdBan();
    // 13
    if (!m_core.ui.openerShowing()) {
        // An index at or past the end, such as 10 with 10 entries, falls back to the first song.
        if (s.CurSong >= playlist.count())
            s.CurSong = 0;
        else
            m_core.shutdown->CrashGuard();
    }
    // 14
    settings.write(Keys::Close.section, Keys::Close.key, QLatin1String(Keys::False));
    // 15
    if (playlist.count() > 0 && s.CurSong >= 0 && s.CurSong < playlist.count())
        playlist.setCurrent(s.CurSong);
    // 16
    m_core.random.seed(m_core.clock.secondsSinceMidnight());
    // 17-18
    status("Loading Last Lists");
    m_core.recent->LdLast5();
    if (m_core.ui.openerShowing())
        m_core.ui.enableInvisTimer();
    // 19-20
    status("Loading Song");
    m_core.player.setFileName(playlist.DoSngNam());
    status("Done Loading Song");
    m_core.player.Pause();
    // 21
    if (hasMinSwitch(arguments)) {
        status("Minimising");
        m_core.ui.enableInvisTimer();
    }
    // 22-23
    m_core.ui.DoPopCheck();
    s.AutoUpdate = AppSettings::readBool(
        settings.read(Keys::UpdateAuto.section, Keys::UpdateAuto.key, Keys::UpdateAuto.defaultText), true);
    // Told a second time because AutoUpdate was read only after the first call.
    m_core.display.menusChanged();
    if (s.AutoUpdate)
        m_core.ui.enableUpdateTimer();
    // 24-26
    status("");
    waitForSplash();
    m_core.ui.closeSplash();
    // 27
    if (!m_core.ui.openerShowing())
        applyDefaultPlayState();
    // 28-30
    m_core.advance->enableTick(true);
    m_core.ui.MaxMe();
    // Cleared before startUpEnded(), so that what goes on from there no longer finds start-up
    // running.
    s.StartingUp = false;
    m_core.ui.startUpEnded();
}

// DefPlay 0 resumes, 1 plays from the beginning, and other values stay paused at the beginning.
// Without a file in the player Play() and Pause() are skipped, but the play options and the song
// information are still updated.
void StartUp::applyDefaultPlayState()
{
    AppState &s = m_core.state;
    MediaPlayer &player = m_core.player;
    const bool loaded = !player.FileName().isEmpty();
    switch (s.DefPlay) {
    case 0:
        // The saved position is used only when the duration, rounded to four decimals, equals the
        // saved length: 215.30004 matches 215.3, while 215.3001 does not and the song plays
        // without the seek.
        if (Fixed4::fromDouble(player.Duration()) == s.SongLen)
            player.setCurrentPosition(s.SongPos.toDouble());
        if (loaded)
            player.Play();
        m_core.transport->ChangePOpts(1);
        break;
    case 1:
        player.setCurrentPosition(0);
        if (loaded)
            player.Play();
        m_core.transport->ChangePOpts(1);
        break;
    default:
        if (loaded)
            player.Pause();
        player.setCurrentPosition(0);
        m_core.transport->ChangePOpts(3);
        break;
    }
    m_core.transport->DoSngInf();
}
