#include "playback/SongAdvance.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/DisplayState.h"
#include "app/UiHooks.h"
#include "platform/MediaPlayer.h"
#include "platform/PlayerState.h"
#include "platform/Random.h"
#include "playback/Transport.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"

#include <algorithm>
#include <cmath>

namespace {
double round4(double v)
{
    return Fixed4::fromDouble(v).toDouble();
}
} // namespace

SongAdvance::SongAdvance(AppState &state, DisplayState &display, UiHooks &ui, MediaPlayer &player,
    Random &random, Playlist &playlist, PlaylistFiles &files, AppSettings &appSettings, Transport &transport)
    : m_state(state)
    , m_display(display)
    , m_ui(ui)
    , m_player(player)
    , m_random(random)
    , m_playlist(playlist)
    , m_files(files)
    , m_appSettings(appSettings)
    , m_transport(transport)
{
    connect(&m_tick, &Ticker::timeout, this, &SongAdvance::playbackTick);
    // Back in sight: the position field is brought up to date at once.
    // Out of sight, the sound may go to the server in long stretches; the player takes the
    // change up where nothing of it is heard.
    m_player.setLongBuffer(!m_display.shown());
    connect(&m_display, &DisplayState::shownChanged, this, [this](bool shown) {
        m_player.setLongBuffer(!shown);
        if (shown)
            plan(0);
    });
    m_player.setNextFileQuestion([this] { return nextSongToQueue(); });
    connect(&m_player, &MediaPlayer::queuedFileStarted, this, &SongAdvance::queuedSongStarted);
    // Any change of the list's entries or their order changes what comes next; the mark of the
    // playing song does not.
    const PlaylistModel &model = m_playlist.model();
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { forgetQueuedSong(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { forgetQueuedSong(); });
    connect(&model, &QAbstractItemModel::rowsMoved, this, [this] { forgetQueuedSong(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { forgetQueuedSong(); });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { forgetQueuedSong(); });
    connect(&model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
            if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                forgetQueuedSong();
        });
}

SongAdvance::~SongAdvance()
{
    m_player.setNextFileQuestion({});
}

QString SongAdvance::nameCurrentSong()
{
    const QString path = m_playlist.showCurrentSong();
    recordCurrentSong();
    return path;
}

QString SongAdvance::recordCurrentSong()
{
    AppState &s = m_state;
    // The new song has neither length nor position yet; the old song's would let a restart
    // resume the new one part way in.
    s.songLength = Fixed4();
    s.songPosition = Fixed4();
    saveState();
    const PlaylistModel &model = m_playlist.model();
    if (s.currentSong < 0 || s.currentSong >= model.count())
        return {};
    // As showCurrentSong gives it: the entry's text after its number, trimmed.
    return model.path(s.currentSong).trimmed();
}

void SongAdvance::displayCurrentSong()
{
    m_playlist.showCurrentSong();
}

void SongAdvance::loadCurrentFile()
{
    m_queuedSong.reset();
    m_player.setFileName(nameCurrentSong());
    m_ui.showPlayingSong(m_state.currentSong);
    // The next tick finds out whether it plays, and records its length.
    m_watchStart = true;
    plan(TickIntervalMs);
}

void SongAdvance::loadCurrent()
{
    loadCurrentFile();
    if (!m_transport.pressed(Transport::PlayButton))
        m_player.pause();
    m_appSettings.saveSettings();
}

void SongAdvance::nextSong()
{
    AppState &s = m_state;
    const int count = m_playlist.count();
    if (!s.notBusy || count == 0)
        return;
    std::copy_backward(s.songHistory.begin(), s.songHistory.end() - 1, s.songHistory.end());
    s.songHistory[0] = s.currentSong;

    const std::optional<qint16> next = chooseNext(count);
    m_heldDraw.reset();
    if (!next) {
        // Past the end: one past the last entry, however often Next is asked again, so that
        // the index never runs on towards overflow.
        s.currentSong = qint16(count);
        m_transport.pressButton(Transport::StopButton);
        return;
    }
    s.currentSong = *next;
    loadCurrent();
}

std::optional<qint16> SongAdvance::chooseNext(int count)
{
    const AppState &s = m_state;
    switch (s.playMode) {
    case PlayMode::RepeatAll:
        return s.currentSong + 1 > count - 1 ? qint16(0) : qint16(s.currentSong + 1);
    case PlayMode::OnceThrough:
        if (s.currentSong + 1 > count - 1)
            return std::nullopt;
        return qint16(s.currentSong + 1);
    case PlayMode::RandomPlay: {
        if (!m_heldDraw)
            m_heldDraw = m_random.next();
        const int pick = int(float(count) * *m_heldDraw);
        // A draw just below 1 must never name the entry past the last one.
        return qint16(qBound(0, pick, count - 1));
    }
    default:
        // Repeat One, and any unknown mode: the same entry again.
        return s.currentSong;
    }
}

QString SongAdvance::nextSongToQueue()
{
    const AppState &s = m_state;
    m_queuedSong.reset();
    const int count = m_playlist.count();
    // Only where the end of the song would go on to another one by itself, with nothing asked.
    if (!s.notBusy || count == 0 || s.introductionMode || !m_transport.pressed(Transport::PlayButton)
        || !m_tick.isActive())
        return {};
    // The song that plays must be the one the list names as current.
    if (m_player.fileName() != m_playlist.songPath(s.currentSong))
        return {};
    const std::optional<qint16> next = chooseNext(count);
    if (!next)
        return {};
    const QString path = m_playlist.songPath(*next);
    if (path.isEmpty())
        return {};
    m_queuedSong = next;
    m_queuedPath = path;
    return path;
}

void SongAdvance::forgetQueuedSong(bool tellPlayer)
{
    if (!m_queuedSong)
        return;
    m_queuedSong.reset();
    if (tellPlayer)
        m_player.forgetNextFile();
}

void SongAdvance::queuedSongStarted()
{
    AppState &s = m_state;
    if (!m_queuedSong || m_player.fileName() != m_queuedPath) {
        m_queuedSong.reset();
        return;
    }
    // As nextSong at the end of the song, with the file already playing: the history, the song,
    // what shows it, the state file, the settings.
    std::copy_backward(s.songHistory.begin(), s.songHistory.end() - 1, s.songHistory.end());
    s.songHistory[0] = s.currentSong;
    s.currentSong = *m_queuedSong;
    m_queuedSong.reset();
    m_heldDraw.reset();
    nameCurrentSong();
    m_ui.showPlayingSong(s.currentSong);
    m_watchStart = true;
    plan(TickIntervalMs);
    m_appSettings.saveSettings();
}

void SongAdvance::previousSong()
{
    AppState &s = m_state;
    if (!s.notBusy || m_playlist.count() == 0)
        return;
    // The history and the current song form a ring of 101.
    const qint16 p = s.songHistory[0];
    std::copy(s.songHistory.begin() + 1, s.songHistory.end(), s.songHistory.begin());
    s.songHistory.back() = s.currentSong;
    s.currentSong = p;
    loadCurrent();
}

void SongAdvance::startFromFirstSong()
{
    m_state.currentSong = 0;
    loadCurrentFile();
    m_appSettings.saveSettings();
}

void SongAdvance::playModeChanged()
{
    m_display.menusChanged();
}

void SongAdvance::choosePlayModeItem(int index)
{
    AppState &s = m_state;
    forgetQueuedSong();
    if (index == 5) {
        s.introductionMode = !s.introductionMode;
        m_display.menusChanged();
        // The tick wakes when this song's Introduction time is up.
        restartTick();
    } else if (index >= 0 && index <= 3) {
        s.playMode = PlayMode(index);
        playModeChanged();
    }
}

void SongAdvance::chooseDefaultPlay(int index)
{
    if (index < 0 || index > 2)
        return;
    m_state.defaultPlay = index;
    m_display.menusChanged();
}

void SongAdvance::playbackTick()
{
    AppState &s = m_state;
    MediaPlayer &player = m_player;
    Transport &transport = m_transport;
    m_inTick = true;

    // Not here: the window holds itself within the screen when it moves or changes size, and
    // the state file is written at the end of the tick, with what this tick has read, so that the
    // file is not a whole tick behind.

    // The rewind and fast-forward buttons held down step through the song.
    if (s.notBusy) {
        if (transport.pressed(Transport::Rewind)) {
            player.pause();
            double p = round4(player.currentPosition()) - StepSeconds;
            if (p < 0)
                p = 0;
            player.setCurrentPosition(p);
            m_saveDue = true;
        }
        if (transport.pressed(Transport::FastForward)) {
            player.pause();
            double p = round4(player.currentPosition()) + StepSeconds;
            const double duration = player.duration();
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
        const int first = player.playState();
        const int second = player.playState();
        if (!PlayerStates::is(first, PlayerState::Paused)
            && !PlayerStates::is(second, PlayerState::Stopped)) {
            player.pause();
            player.setCurrentPosition(0);
        }
    }

    // The song information follows the player; a song without length, or an intro played to
    // its end, gives way to the next.
    transport.showSongTimes();
    // The first tick after a change of song records the song's length at once. A song loaded
    // below sets the watch again.
    if (m_watchStart)
        m_saveDue = true;
    m_watchStart = false;
    if (s.songLength.isZero())
        nextSong();
    if (s.introductionMode && player.currentPosition() >= IntroSeconds)
        nextSong();

    const int next = nextTickMs();
    // During plain playback the file is written only as often as it must be to stay within
    // StateIntervalMs of the player, that is when the next tick would come too late for it.
    const bool changed = s.currentListPath != m_savedList || s.currentSong != m_savedSong || s.songLength != m_savedLen
        || s.songPosition != m_savedPos;
    if (m_saveDue || (changed && (!m_sinceSave.isValid() || m_sinceSave.elapsed() + next > StateIntervalMs)))
        saveState();
    m_inTick = false;
    if (m_tick.isActive())
        m_tick.startIn(next);
}

void SongAdvance::saveState()
{
    const AppState &s = m_state;
    m_saveDue = false;
    m_files.saveListState();
    m_savedList = s.currentListPath;
    m_savedSong = s.currentSong;
    m_savedLen = s.songLength;
    m_savedPos = s.songPosition;
    m_sinceSave.start();
}

int SongAdvance::nextTickMs() const
{
    const AppState &s = m_state;
    const Transport &transport = m_transport;
    if (m_watchStart || !s.notBusy || transport.pressed(Transport::Rewind)
        || transport.pressed(Transport::FastForward))
        return TickIntervalMs;
    if (PlayerStates::rests(m_player.playState()))
        return IdleIntervalMs;
    int ms = m_display.shown() ? ShownIntervalMs : StateIntervalMs;
    if (s.introductionMode) {
        // Wakes when the time is up rather than up to a whole interval after it.
        const double left = (IntroSeconds - s.songPosition.toDouble()) * 1000;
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
