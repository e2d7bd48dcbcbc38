#pragma once

#include "tools/Alpha.h"
#include "tools/KeepCurrent.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

struct AppState;
class Dialogs;
class DisplayState;
class LongCommand;
class MediaPlayer;
class Playlist;
class PlaylistModel;

// "Check For Duplicates": songs of the same name (letter case counts), wherever they lie; in
// each run of equal names in the sort order the first stays and the others go, asked about
// one by one or not, as the user chooses.
//
// The check is the one long command while it runs (Core::longCommand), holding the list only:
// songs play and advance meanwhile, and at the end currentSong still names the song in the player.
// Only its questions wait (for the user); Exit while one is open stops it with nothing removed.
class DuplicateCheck : public QObject
{
    Q_OBJECT
public:
    DuplicateCheck(AppState &state, DisplayState &display, Dialogs &dialogs, PlaylistModel &model,
        MediaPlayer &player, Playlist &playlist, LongCommand &longCommand);

    // The whole check; finished() says when it is over. Waits for another long command (a media
    // search that asked for this check) to end first, and then runs from the event loop.
    void checkForDuplicates();
    bool running() const { return m_running; }

    static QString duplicateQuestion(const QString &name);

    // Puts currentSong on its song after the removal (KeepCurrent::follow, wired by the session).
    std::function<void(KeepCurrent::Place, int)> followCurrentSong = [](KeepCurrent::Place, int) {};

signals:
    void finished();

private:
    void compare(quint64 ticket);
    // Removes the rows (none after a Cancel or a stop) and puts currentSong on its song.
    void windUp(const QList<int> &rows);

    AppState &m_state;
    DisplayState &m_display;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
    MediaPlayer &m_player;
    Playlist &m_playlist;
    LongCommand &m_longCommand;
    bool m_running = false;
    bool m_asking = false;
    QList<SortKey> m_keys;
    int m_count = 0;
    std::vector<char> m_marks;
};
