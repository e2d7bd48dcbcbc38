#include "playback/Transport.h"

#include "app/AppSettings.h"
#include "app/Core.h"
#include "platform/MediaPlayer.h"
#include "playback/SongAdvance.h"
#include "playlist/Playlist.h"

#include <QLocale>

namespace {
constexpr int EnterKey = 13;
} // namespace

Transport::Transport(Core &core)
    : m_core(core)
{
    connect(&m_core.player, &MediaPlayer::EndOfStream, this, &Transport::onEndOfStream);
    connect(&m_core.player, &MediaPlayer::NewStream, this, [this] { m_core.ui.UpdateIcon(); });
}

void Transport::setPressed(int index, bool value)
{
    if (m_pressed[index] == value)
        return;
    m_pressed[index] = value;
    emit buttonChanged(index, value);
    POpts_Click(index);
}

void Transport::ChangePOpts(int n)
{
    POptsGuard = true;
    for (int i = 0; i < ButtonCount; ++i)
        setPressed(i, false);
    POptsGuard = false;
    if (n >= 0 && n < ButtonCount)
        setPressed(n, true);
}

void Transport::userClicked(int index, bool nowPressed)
{
    if (index < 0 || index >= ButtonCount)
        return;
    if (POptsGuard) {
        // The click is refused: the window goes back to the state the program holds, so that
        // it never shows two buttons pressed.
        emit buttonChanged(index, m_pressed[index]);
        return;
    }
    m_pressed[index] = nowPressed;
    POpts_Click(index);
}

void Transport::POpts_Click(int index)
{
    if (POptsGuard)
        return;
    m_core.ui.DoPopCheck();
    ChangePOpts(-1);
    POptsGuard = true;
    setPressed(index, true);
    POptsGuard = false;

    MediaPlayer &player = m_core.player;
    // Any button but Play: the song that plays no longer goes on into the one named to follow.
    // Pause and Stop pause the player, which gives it up itself; rewind and fast forward act
    // only at the next tick.
    if (index != PlayButton)
        m_core.advance->forgetQueuedSong(index == Rewind || index == FastForward);
    switch (index) {
    case PlayButton:
        if (!player.FileName().isEmpty())
            player.Play();
        break;
    case PauseButton:
        player.Pause();
        break;
    case StopButton:
        player.Pause();
        player.setCurrentPosition(0);
        m_core.display.setPosition(QStringLiteral("0"));
        break;
    default:
        // Rewind and fast forward act on every tick while they stay pressed.
        break;
    }
    m_core.advance->stateChanged();
}

void Transport::nextSongButton_Click()
{
    m_core.advance->NxtSng();
}

void Transport::DoSngInf()
{
    AppState &s = m_core.state;
    s.SongPos = Fixed4::fromDouble(m_core.player.CurrentPosition());
    s.SongLen = Fixed4::fromDouble(m_core.player.Duration());
    const QChar sep = decimalSeparator();
    m_core.display.setDuration(s.SongLen.toText(sep));
    m_core.display.setPosition(s.SongPos.toText(sep));
    m_core.advance->restartTick();
}

QChar Transport::decimalSeparator()
{
    const QLocale current;
    if (current != m_locale) {
        m_locale = current;
        const QString point = current.decimalPoint();
        m_separator = point.isEmpty() ? QLatin1Char('.') : point.front();
    }
    return m_separator;
}

void Transport::List1_DblClick()
{
    const int row = m_core.playlist->current();
    if (row < 0)
        return; // no entry under the double click
    m_core.state.CurSong = qint16(row);
    ChangePOpts(PlayButton);
    m_core.advance->loadCurrentFile();
    m_core.appSettings->SetReg();
}

void Transport::List1_KeyPress(int keyAscii)
{
    if (keyAscii != EnterKey)
        return;
    const QList<int> rows = m_core.playlist->selectedRows();
    if (rows.size() != 1)
        return;
    // The selected entry is the one to play, even when the keyboard focus sits elsewhere.
    m_core.playlist->setCurrent(rows.front());
    List1_DblClick();
}

void Transport::onEndOfStream()
{
    if (pressed(PlayButton))
        m_core.advance->NxtSng();
}
