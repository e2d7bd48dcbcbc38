#pragma once

#include "app/Fixed4.h"
#include "tools/KeepCurrent.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AppSettings;
struct AppState;
class BanList;
class Dialogs;
class DisplayState;
class LongCommand;
class MediaPlayer;
class Playlist;
class PlaylistFiles;
class PlaylistModel;
class SongAdvance;

// "Check Length": measures every song and removes those shorter than MinSeconds (the sounds a
// media search picks up), asking first or not, and banning them if the user wants. Lengths come
// from a duration probe on a thread of its own, which reads them as the player would without
// playing anything; the check goes on from each answer as it arrives, so the window's thread never
// waits for a file. The user's song rests meanwhile and plays on where it was at the end.
//
// The check is the one long command while it runs (Core::longCommand). Exit stops it at once:
// everything is put back as at its end, with nothing removed.
class LengthCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr double MinSeconds = 10;

    LengthCheck(AppState &state, DisplayState &display, Dialogs &dialogs, PlaylistModel &model,
        MediaPlayer &player, Playlist &playlist, LongCommand &longCommand, PlaylistFiles &files,
        AppSettings &appSettings, BanList &ban, SongAdvance &advance);
    ~LengthCheck() override;

    // Asks its questions and starts measuring; the check goes on from the event loop and
    // finished() says when it is over. Waits for another long command to end first.
    void checkLengths();
    bool running() const { return m_phase != Phase::Idle; }

    // Puts currentSong on its song after the removal (KeepCurrent::follow, wired by the session).
    std::function<void(KeepCurrent::Place, int)> followCurrentSong = [](KeepCurrent::Place, int) {};

    static QString firstQuestion();
    // songLine: the song information line; seconds as the player reports them.
    static QString removeQuestion(const QString &songLine, double seconds);

signals:
    void finished();

private:
    enum class Phase { Idle, Asking, First, Second };
    class Measurer;

    void measureNext();
    void giveBackPlayer();
    // The command is over (after the first question's Cancel, or at the end of windUp).
    void end();
    void answered(quint64 ticket, int row, double seconds);
    // The removal (unless cancelled) and everything back.
    void windUp(bool remove);
    // Rows after row whose mark is set; -1 when none.
    int nextMarked(int row) const;

    AppState &m_state;
    DisplayState &m_display;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
    MediaPlayer &m_player;
    Playlist &m_playlist;
    LongCommand &m_longCommand;
    PlaylistFiles &m_files;
    AppSettings &m_appSettings;
    BanList &m_ban;
    SongAdvance &m_advance;
    Phase m_phase = Phase::Idle;
    std::unique_ptr<Measurer> m_measurer;
    // The threads of measurers let go; each ends within the probe's bound.
    std::vector<std::shared_ptr<void>> m_endings;

    bool m_asking = false;
    bool m_banning = false;
    int m_count = 0;
    int m_row = 0;
    std::vector<char> m_marks;

    // What the end puts back.
    QString m_fileName;
    double m_position = 0;
    int m_playState = 0;
    qint16 m_curSong = 0;
    Fixed4 m_songLen;
    Fixed4 m_songPos;
    QString m_title;
    QString m_songLine;
    bool m_ticking = false;
    bool m_stripped = false;
};
