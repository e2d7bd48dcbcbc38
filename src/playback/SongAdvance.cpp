#include "playback/SongAdvance.h"

#include "app/AppSettings.h"
#include "app/Core.h"
#include "platform/MediaPlayer.h"
#include "platform/Random.h"
#include "playback/Transport.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"

#include <algorithm>
#include <cmath>

namespace {
// PlayState values in which the player does not play.
constexpr int StateStopped = 0;
constexpr int StatePaused = 6;

double round4(double v)
{
    return Fixed4::fromDouble(v).toDouble();
}
} // namespace

SongAdvance::SongAdvance(Core &core)
    : m_core(core)
{
    connect(&m_tick, &Ticker::timeout, this, &SongAdvance::DoStuff_Timer);
    // Back in sight: the position field is brought up to date at once.
    // Out of sight, the sound may go to the server in long stretches; the player takes the
    // change up where nothing of it is heard.
    m_core.player.setLongBuffer(!m_core.display.shown());
    connect(&m_core.display, &DisplayState::shownChanged, this, [this](bool shown) {
        m_core.player.setLongBuffer(!shown);
        if (shown)
            plan(0);
    });
}

QString SongAdvance::nameCurrentSong()
{
    AppState &s = m_core.state;
    const QString path = m_core.playlist->DoSngNam();
    // The new song has neither length nor position yet; the old song's would let a restart
    // resume the new one part way in.
    s.SongLen = Fixed4();
    s.SongPos = Fixed4();
    saveState();
    return path;
}

void SongAdvance::loadCurrentFile()
{
    m_core.player.setFileName(nameCurrentSong());
    m_core.ui.showPlayingSong(m_core.state.CurSong);
    // The next tick finds out whether it plays, and records its length.
    m_watchStart = true;
    plan(TickIntervalMs);
}

void SongAdvance::loadCurrent()
{
    loadCurrentFile();
    if (!m_core.transport->pressed(Transport::PlayButton))
        m_core.player.Pause();
    m_core.appSettings->SetReg();
}

void SongAdvance::NxtSng()
{
    AppState &s = m_core.state;
    const int count = m_core.playlist->count();
    if (!s.NotBusy || count == 0)
        return;
    std::copy_backward(s.SongHistory.begin(), s.SongHistory.end() - 1, s.SongHistory.end());
    s.SongHistory[0] = s.CurSong;

    switch (s.PlayMode) {
    case 0:
        if (s.CurSong + 1 > count - 1)
            s.CurSong = 0;
        else
            s.CurSong = qint16(s.CurSong + 1);
        break;
    case 2:
        if (s.CurSong + 1 > count - 1) {
            // Past the end: one past the last entry, however often Next is asked again, so that
            // the index never runs on towards overflow.
            s.CurSong = qint16(count);
            m_core.transport->ChangePOpts(Transport::StopButton);
            return;
        }
        s.CurSong = qint16(s.CurSong + 1);
        break;
    case 3: {
        const float r = m_core.random.next();
        const int pick = int(float(count) * r);
        // A draw just below 1 must never name the entry past the last one.
        s.CurSong = qint16(qBound(0, pick, count - 1));
        break;
    }
    default:
        // Repeat One, and any unknown mode: the same entry again.
        break;
    }
    loadCurrent();
}

void SongAdvance::PrevSng()
{
    AppState &s = m_core.state;
    if (!s.NotBusy || m_core.playlist->count() == 0)
        return;
    // The history and the current song form a ring of 101.
    const qint16 p = s.SongHistory[0];
    std::copy(s.SongHistory.begin() + 1, s.SongHistory.end(), s.SongHistory.begin());
    s.SongHistory.back() = s.CurSong;
    s.CurSong = p;
    loadCurrent();
}

void SongAdvance::SetSng()
{
    m_core.state.CurSong = 0;
    loadCurrentFile();
    m_core.appSettings->SetReg();
}

void SongAdvance::ChngP()
{
    m_core.display.menusChanged();
}

void SongAdvance::SubMode_Click(int index)
{
    AppState &s = m_core.state;
    if (index == 5) {
        s.IntroMode = !s.IntroMode;
        m_core.display.menusChanged();
        // The tick wakes when this song's Introduction time is up.
        restartTick();
    } else if (index >= 0 && index <= 3) {
        s.PlayMode = qint16(index);
        ChngP();
    }
}

void SongAdvance::SubDef_Click(int index)
{
    if (index < 0 || index > 2)
        return;
    m_core.state.DefPlay = index;
    m_core.display.menusChanged();
}

void SongAdvance::DoStuff_Timer()
{
    AppState &s = m_core.state;
    MediaPlayer &player = m_core.player;
    Transport &transport = *m_core.transport;
    m_inTick = true;

    // Not here: the window holds itself within the screen when it moves or changes size, and
    // the state file is written at the end of the tick, with what this tick has read, so that the
    // file is not a whole tick behind.

    // The rewind and fast-forward buttons held down step through the song.
    if (s.NotBusy) {
        if (transport.pressed(Transport::Rewind)) {
            player.Pause();
            double p = round4(player.CurrentPosition()) - StepSeconds;
            if (p < 0)
                p = 0;
            player.setCurrentPosition(p);
            m_saveDue = true;
        }
        if (transport.pressed(Transport::FastForward)) {
            player.Pause();
            double p = round4(player.CurrentPosition()) + StepSeconds;
            const double duration = player.Duration();
            if (p > duration)
                p = round4(duration - 0.1);
            // A song shorter than a tenth of a second: its start, not a place before it.
            if (p < 0)
                p = 0;
            player.setCurrentPosition(p);
            m_saveDue = true;
        }
    } else {
        // A media search or a length check runs: keep the player silent.
        const int first = player.PlayState();
        const int second = player.PlayState();
        if (first != StatePaused && second != StateStopped) {
            player.Pause();
            player.setCurrentPosition(0);
        }
    }

    // The song information follows the player; a song without length, or an intro played to
    // its end, gives way to the next.
    transport.DoSngInf();
    // The first tick after a change of song records the song's length at once. A song loaded
    // below sets the watch again.
    if (m_watchStart)
        m_saveDue = true;
    m_watchStart = false;
    if (s.SongLen.isZero())
        NxtSng();
    if (s.IntroMode && player.CurrentPosition() >= IntroSeconds)
        NxtSng();

    const int next = nextTickMs();
    // During plain playback the file is written only as often as it must be to stay within
    // StateIntervalMs of the player, that is when the next tick would come too late for it.
    const bool changed = s.CurList != m_savedList || s.CurSong != m_savedSong || s.SongLen != m_savedLen
        || s.SongPos != m_savedPos;
    if (m_saveDue || (changed && (!m_sinceSave.isValid() || m_sinceSave.elapsed() + next > StateIntervalMs)))
        saveState();
    m_inTick = false;
    if (m_tick.isActive())
        m_tick.startIn(next);
}

void SongAdvance::saveState()
{
    const AppState &s = m_core.state;
    m_saveDue = false;
    m_core.files->SavList2();
    m_savedList = s.CurList;
    m_savedSong = s.CurSong;
    m_savedLen = s.SongLen;
    m_savedPos = s.SongPos;
    m_sinceSave.start();
}

int SongAdvance::nextTickMs() const
{
    const AppState &s = m_core.state;
    const Transport &transport = *m_core.transport;
    if (m_watchStart || !s.NotBusy || transport.pressed(Transport::Rewind)
        || transport.pressed(Transport::FastForward))
        return TickIntervalMs;
    const int state = m_core.player.PlayState();
    if (state == StateStopped || state == StatePaused)
        return IdleIntervalMs;
    int ms = m_core.display.shown() ? ShownIntervalMs : StateIntervalMs;
    if (s.IntroMode) {
        // Wakes when the time is up rather than up to a whole interval after it.
        const double left = (IntroSeconds - s.SongPos.toDouble()) * 1000;
        ms = qBound(0, int(std::ceil(left)), ms);
    }
    return ms;
}

void SongAdvance::plan(int ms)
{
    if (!m_inTick && m_tick.isActive())
        m_tick.startIn(ms);
}

void SongAdvance::stateChanged()
{
    m_saveDue = true;
    plan(0);
}

void SongAdvance::enableTick(bool on)
{
    if (on)
        m_tick.startIn(TickIntervalMs);
    else
        m_tick.stop();
}

void SongAdvance::restartTick()
{
    plan(nextTickMs());
}
