#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The playlist: the song paths in playlist order. Each row shows as the entry
// "<row + 1>. <path>", so the numbers always follow the order and renumbering costs nothing.
// Paths are kept exactly as added (PathCodec keeps undecodable bytes). One row may be marked as
// the song that plays: drawn in bold (Qt::FontRole) and told by PlayingRole.
class PlaylistModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Positions and numbers are 16-bit signed integers.
    static constexpr int MaxEntries = 32767;
    // Text shown for a song longer than this is cut and ends in an ellipsis: a list line can be
    // megabytes long, and laying out or sending such a text (a view row, a window title) would
    // hold the program up or break its connection to the display.
    static constexpr int MaxShownChars = 4096;
    static QString shownText(const QString &text);
    // True on the row marked as the song that plays.
    static constexpr int PlayingRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int count() const { return int(m_paths.size()); }
    bool isFull() const { return count() >= MaxEntries; }
    const QString &path(int row) const { return m_paths.at(row); }
    const QStringList &paths() const { return m_paths; }
    // The entry text of a row: the number, ". " and the path.
    QString entryText(int row) const;
    static QString makeEntry(int row, const QString &path);

    // Appends as many paths as fit under MaxEntries; returns how many were appended.
    int append(const QStringList &paths);
    bool append(const QString &path);
    // Replaces the whole list; paths past MaxEntries are dropped and their count returned.
    int setPaths(QStringList paths);
    void clear();
    void removeAt(int row);
    // Removes the given rows (any order, duplicates ignored) in one pass.
    void removeRowsSet(QList<int> rows);
    // Moves one row. Selections and other persistent indexes stay at their row numbers.
    void move(int from, int to);
    void swapRows(int a, int b);

    // Tells views that every number may have changed.
    void renumber();

    // The row marked as the song that plays, -1 for none. Marking another row tells views of the
    // two rows alone. The mark follows its entry through moves and removals, and goes with it;
    // a list replaced whole has none.
    int playingRow() const { return m_playingRow; }
    void setPlayingRow(int row);

private:
    void tellPlaying(int row);

    QStringList m_paths;
    int m_playingRow = -1;
};
