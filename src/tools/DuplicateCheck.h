#pragma once

#include "tools/Alpha.h"

#include <QList>
#include <QObject>
#include <QString>

#include <vector>

class Core;

// "Check For Duplicates": songs of the same name (letter case counts), wherever they lie; in
// each run of equal names in the sort order the first stays and the others go, asked about
// one by one or not, as the user chooses.
//
// The check is the one long command while it runs (Core::longCommand), holding the list only:
// songs play and advance meanwhile, and at the end CurSong still names the song in the player.
// Only its questions wait (for the user); Exit while one is open stops it with nothing removed.
class DuplicateCheck : public QObject
{
    Q_OBJECT
public:
    explicit DuplicateCheck(Core &core);

    // The whole check; finished() says when it is over. Waits for another long command (a media
    // search that asked for this check) to end first, and then runs from the event loop.
    void ChkDups();
    bool running() const { return m_running; }

    static QString duplicateQuestion(const QString &name);

signals:
    void finished();

private:
    void compare(quint64 ticket);
    // Removes the rows (none after a Cancel or a stop) and puts CurSong on its song.
    void windUp(const QList<int> &rows);

    Core &m_core;
    bool m_running = false;
    // A slice or a question of a check that was stopped sees a newer ticket and does nothing.
    quint64 m_ticket = 0;
    bool m_asking = false;
    QList<SortKey> m_keys;
    int m_count = 0;
    std::vector<char> m_marks;
};
