#include "playback/Transport.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/DisplayState.h"
#include "app/UiHooks.h"
#include "platform/MediaPlayer.h"
#include "playback/SongAdvance.h"
#include "playlist/Playlist.h"

#include <QLocale>

namespace {
constexpr int EnterKey = 13;
} // namespace

Transport::Transport(AppState &state, DisplayState &display, UiHooks &ui, MediaPlayer &player,
    Playlist &playlist, AppSettings &appSettings)
    : m_state(state)
    , m_display(display)
    , m_ui(ui)
    , m_player(player)
    , m_playlist(playlist)
    , m_appSettings(appSettings)
{
    connect(&m_player, &MediaPlayer::endOfStream, this, &Transport::onEndOfStream);
    connect(&m_player, &MediaPlayer::newStream, this, [this] { m_ui.updateTrayTooltip(); });
}

void Transport::setPressed(int index, bool value)
{
    if (m_pressed[index] == value)
        return;
    m_pressed[index] = value;
    emit buttonChanged(index, value);
    clickButton(index);
}

void Transport::pressButton(int n)
{
    changingButtons = true;
    for (int i = 0; i < ButtonCount; ++i)
        setPressed(i, false);
    changingButtons = false;
    if (n >= 0 && n < ButtonCount)
        setPressed(n, true);
}

void Transport::userClicked(int index, bool nowPressed)
{
    if (index < 0 || index >= ButtonCount)
        return;
    if (changingButtons) {
        // The click is refused: the window goes back to the state the program holds, so that
        // it never shows two buttons pressed.
        emit buttonChanged(index, m_pressed[index]);
        return;
    }
    m_pressed[index] = nowPressed;
    clickButton(index);
}

void Transport::clickButton(int index)
{
    if (changingButtons)
        return;
    m_ui.updatePopupChecks();
    pressButton(-1);
    changingButtons = true;
    setPressed(index, true);
    changingButtons = false;

    MediaPlayer &player = m_player;
    // Any button but Play: the song that plays no longer goes on into the one named to follow.
    // Pause and Stop pause the player, which gives it up itself; rewind and fast forward act
    // only at the next tick.
    if (index != PlayButton && m_advance)
        m_advance->forgetQueuedSong(index == Rewind || index == FastForward);
    switch (index) {
    case PlayButton:
        if (!player.fileName().isEmpty())
            player.play();
        break;
    case PauseButton:
        player.pause();
        break;
    case StopButton:
        player.pause();
        player.setCurrentPosition(0);
        m_display.setPosition(QStringLiteral("0"));
        break;
    default:
        // Rewind and fast forward act on every tick while they stay pressed.
        break;
    }
    m_advance->stateChanged();
}

void Transport::pressNextSong()
{
    m_advance->nextSong();
}

void Transport::showSongTimes()
{
    AppState &s = m_state;
    s.songPosition = Fixed4::fromDouble(m_player.currentPosition());
    s.songLength = Fixed4::fromDouble(m_player.duration());
    const QChar sep = decimalSeparator();
    m_display.setDuration(s.songLength.toText(sep));
    m_display.setPosition(s.songPosition.toText(sep));
    m_advance->restartTick();
}

QChar Transport::decimalSeparator()
{
    const QLocale current;
    if (current != m_locale) {
        // The cached pair starts as the C locale with a full stop, so it agrees even before the
        // first lookup.
        m_locale = current;
        const QString point = current.decimalPoint();
        m_separator = point.isEmpty() ? QLatin1Char('.') : point.front();
    }
    return m_separator;
}

void Transport::playCurrentEntry()
{
    const int row = m_playlist.current();
    if (row < 0)
        return; // no entry under the double click
    m_state.currentSong = qint16(row);
    pressButton(PlayButton);
    m_advance->loadCurrentFile();
    m_appSettings.saveSettings();
}

void Transport::playSelectedOnEnter(int keyAscii)
{
    if (keyAscii != EnterKey)
        return;
    const QList<int> rows = m_playlist.selectedRows();
    if (rows.size() != 1)
        return;
    // The selected entry is the one to play, even when the keyboard focus sits elsewhere.
    m_playlist.setCurrent(rows.front());
    playCurrentEntry();
}

void Transport::onEndOfStream()
{
    if (pressed(PlayButton))
        m_advance->nextSong();
}
