#pragma once

#include "app/Fixed4.h"
#include "platform/Ticker.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

class AppSettings;
struct AppState;
class DisplayState;
class MediaPlayer;
class Playlist;
class PlaylistFiles;
class Random;
class Transport;
struct UiHooks;

// Song advance, the play modes and the playback tick.
//
// The tick does all its duties each time it runs, but it runs only as often as something is
// due: every TickIntervalMs while a winding button is held, a newly loaded song waits to be
// found unplayable, or a long operation needs the player kept silent; during plain playback
// as often as the position field shows a change (ShownIntervalMs) or, with the window out of
// sight, as the state file needs it (StateIntervalMs), and at the moment an Introduction's
// time is up; while nothing plays, rarely. The end of a song is an event of the player.
class SongAdvance : public QObject
{
    Q_OBJECT
public:
    // The fast rate. Asking for 1 ms would make fast forward run at a thousand seconds a second
    // and rewrite the state file nearly a thousand times a second; 16 ms is the rate the tick
    // had in practice.
    static constexpr int TickIntervalMs = 16;
    // Plain playback in sight: the position field shows four values a second, on the same
    // wake-up as the state file; each picture costs the program and the display server more
    // than the rest of the tick.
    static constexpr int ShownIntervalMs = 250;
    // Plain playback out of sight: the state file's position is never further behind the
    // player than this.
    static constexpr int StateIntervalMs = 250;
    // Nothing plays: only what others did to the player without saying so is left to notice.
    static constexpr int IdleIntervalMs = 1000;
    // Introduction mode plays this many seconds of each song.
    static constexpr double IntroSeconds = 10;
    // How far rewind and fast forward move on each tick, seconds.
    static constexpr double StepSeconds = 1;

    SongAdvance(AppState &state, DisplayState &display, UiHooks &ui, MediaPlayer &player, Random &random,
        Playlist &playlist, PlaylistFiles &files, AppSettings &appSettings, Transport &transport);
    ~SongAdvance() override;

    void nextSong();
    void previousSong();
    void startFromFirstSong();
    void playModeChanged();
    void choosePlayModeItem(int index);
    void chooseDefaultPlay(int index);
    void playbackTick();
    // Starts and stops the playback tick.
    void enableTick(bool on);
    bool tickEnabled() const { return m_tick.isActive(); }
    // Works out the tick's next time anew from now when it is on; leaves it off when it is off.
    void restartTick();
    // The user changed what plays or where (a button, a seek): the tick runs at the next turn
    // of the event loop and writes the state file.
    void stateChanged();

    // Hands entry currentSong to the player as a change of song: the caption and song line show
    // it, the list marks it and brings it into sight, and the state file names it before the
    // player opens it, so that a file which hangs or crashes the player while opening is the one
    // the next start asks about. Nothing else: the new song starts by itself and the settings
    // are not written. Every change of song goes through here.
    void loadCurrentFile();
    // The part of it before the player: shows entry currentSong and names it in the state file;
    // returns its path. The length check, which measures songs without the player, names each
    // one this way.
    QString nameCurrentSong();
    // Its two halves, in either order: the state file names entry currentSong (its path returned),
    // and the caption, song line and list mark show it. The length check hands each file to its
    // probe between the two, so that the window shows the song while the probe measures it.
    QString recordCurrentSong();
    void displayCurrentSong();
    // loadCurrentFile, then a pause unless Play is pressed, then the settings.
    void loadCurrent();

    // The song to follow the one that plays, asked by the player shortly before its end: chosen
    // as NxtSng would choose it at the end, nothing changed yet; "" when the end must come as it
    // does without one (Introduction, Once Through's last song, a long operation, no entry).
    QString nextSongToQueue();
    // What was named no longer holds (another song chosen, the mode or the list changed, a
    // button): the song that plays ends, and the next one is chosen, as without it. tellPlayer
    // false: the player gives it up itself (it is paused or seeked next).
    void forgetQueuedSong(bool tellPlayer = true);

private:
    // The next song under the play mode, as NxtSng chooses it; nullopt past Once Through's end.
    // Random Play's draw is kept until a change of song takes it, so that a song named and then
    // forgotten leaves the draws as they would have been.
    std::optional<qint16> chooseNext(int count);
    // The player plays the song it was given to follow: the change of song NxtSng makes.
    void queuedSongStarted();
    // Milliseconds until something is next due.
    int nextTickMs() const;
    // Schedules the next tick, unless a tick runs now (it schedules the next itself at its end).
    void plan(int ms);
    void saveState();

    AppState &m_state;
    DisplayState &m_display;
    UiHooks &m_ui;
    MediaPlayer &m_player;
    Random &m_random;
    Playlist &m_playlist;
    PlaylistFiles &m_files;
    AppSettings &m_appSettings;
    Transport &m_transport;
    Ticker m_tick { TickIntervalMs };
    bool m_inTick = false;
    // A song was loaded and no tick has yet seen whether it plays.
    bool m_watchStart = false;
    // The user changed the state: the state file is written at the end of the next tick.
    bool m_saveDue = false;
    // What the state file last received from the tick, and when.
    QString m_savedList;
    qint16 m_savedSong = -1;
    Fixed4 m_savedLen;
    Fixed4 m_savedPos;
    QElapsedTimer m_sinceSave;
    std::optional<float> m_heldDraw;
    // The entry named to the player to follow the song that plays, and its path.
    std::optional<qint16> m_queuedSong;
    QString m_queuedPath;
};
