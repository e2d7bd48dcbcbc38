#pragma once

#include "banlist/BanFormat.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct AppState;
class Dialogs;

// The ban list: songs that must not come back into a playlist. The entries live in
// AppState::BanList (position = index, lastBanIndex() = last position in use); this class keeps a
// hash of each path's first position beside them so that mayAdd stays fast on a long list.
// Change the list only through this class, so that the hash stays right.
class BanList
{
public:
    BanList(AppState &state, Dialogs &dialogs);

    void loadBanList();
    bool mayAdd(const QString &path);
    void saveBanList();
    void addToBanList(const QString &path);

    // The position of the last entry in use; -1 when the list is empty.
    int lastBanIndex() const;
    // First position holding exactly path, -1 when none.
    int find(const QString &path);
    // The removal step: the last entry moves into position i; the file is not touched.
    void removeAt(int i);
    // Takes off the entries at the given positions, from the last to the first (the ban
    // window's Remove), then rewrites the file.
    void removeEntries(QList<int> positions);
    // Appends paths to the file and the list without looking for them first (removal of
    // selected songs with banning); the file is opened once for all of them.
    void appendUnchecked(const QStringList &paths);
    // Rebuilds the hash from AppState::BanList (after a change made behind this class's back).
    void reindex();

    static QString stillAddQuestion(const QString &path);
    static QString removeQuestion(const QString &path);

private:
    struct Where
    {
        int first = 0;
        int count = 0;
    };
    void indexAdd(const QString &path, int position);
    void indexRemove(const QString &path, int position);
    void indexMoved(const QString &path, int from, int to);
    // Appends lines to the ban file; reports a failure once until a write succeeds again.
    bool appendToFile(const QStringList &paths);
    void reportWriteFailure(int error);

    AppState &m_state;
    Dialogs &m_dialogs;
    QHash<QString, Where> m_index;
    // The ban file existed but could not be read: saveBanList must not overwrite it with the
    // (incomplete) list in memory.
    bool m_fileUnreadable = false;
    bool m_writeFailureShown = false;
};
