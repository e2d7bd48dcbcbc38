/*
 * Keeps the song paths and the playing mark, and tells views what changed. Row numbers are not
 * stored: the text is built from the row whenever a view asks. Each change of the paths therefore
 * also has to bring the mark to its entry's new row and announce the rows whose number or font
 * differs. The mark is either -1 or a row that exists.
 */
#include "playlist/PlaylistModel.h"

#include <QFont>

#include <algorithm>

int PlaylistModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row used as a parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant PlaylistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The cut comes after the number is put on, so the limit covers the number as well as the
        // path.
        return shownText(entryText(index.row()));
    case PlayingRole:
        return index.row() == m_playingRow;
    case Qt::FontRole: {
        if (index.row() != m_playingRow)
            return {};
        // Only the weight is set: the view's own font gives the rest.
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    default:
        return {};
    }
}

QString PlaylistModel::shownText(const QString &text)
{
    if (text.size() <= MaxShownChars)
        return text;
    // Never split a surrogate pair.
    qsizetype cut = MaxShownChars - 1;
    // At first 4095 units are kept, which with the ellipsis make 4096. If the last one kept is the
    // first half of a pair, 4094 are kept instead.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString PlaylistModel::makeEntry(int row, const QString &path)
{
    return QString::number(row + 1) + QLatin1String(". ") + path;
}

QString PlaylistModel::entryText(int row) const
{
    return makeEntry(row, m_paths.at(row));
}

int PlaylistModel::append(const QStringList &paths)
{
    // With 32760 entries the room is 7, so of 10 paths the first 7 go in and 7 is returned.
    const int room = MaxEntries - count();
    const int n = std::min<int>(room, int(paths.size()));
    if (n <= 0)
        return 0;
    beginInsertRows({}, count(), count() + n - 1);
    m_paths.append(paths.mid(0, n));
    endInsertRows();
    return n;
}

bool PlaylistModel::append(const QString &path)
{
    if (isFull())
        return false;
    beginInsertRows({}, count(), count());
    m_paths.append(path);
    endInsertRows();
    return true;
}

int PlaylistModel::setPaths(QStringList paths)
{
    int dropped = 0;
    if (paths.size() > MaxEntries) {
        dropped = int(paths.size()) - MaxEntries;
        paths.resize(MaxEntries);
    }
    beginResetModel();
    m_paths = std::move(paths);
    m_playingRow = -1;
    endResetModel();
    return dropped;
}

void PlaylistModel::clear()
{
    // An empty list has no mark either, so views are spared a reset.
    if (m_paths.isEmpty())
        return;
    beginResetModel();
    m_paths.clear();
    m_playingRow = -1;
    endResetModel();
}

void PlaylistModel::removeAt(int row)
{
    if (row < 0 || row >= count())
        return;
    beginRemoveRows({}, row, row);
    m_paths.removeAt(row);
    // The mark is corrected before endRemoveRows, so views that read the rows on that signal find
    // it on the right entry. With the mark on 5, removing row 2 leaves it on 4.
    if (row == m_playingRow)
        m_playingRow = -1;
    else if (row < m_playingRow)
        --m_playingRow;
    endRemoveRows();
    // Rows below shift up: their numbers change.
    if (row < count())
        emit dataChanged(index(row), index(count() - 1), { Qt::DisplayRole });
}

void PlaylistModel::removeRowsSet(QList<int> rows)
{
    // The pass below compares only the next wanted row with r, so the rows must ascend without
    // repeats. A negative row left in would never match and would block all those after it.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= count(); }),
        rows.end());
    if (rows.isEmpty())
        return;
    // One reset instead of a signal per row keeps bulk removal of a full list fast.
    beginResetModel();
    QStringList kept;
    kept.reserve(count() - rows.size());
    int next = 0;
    for (int r = 0; r < count(); ++r) {
        if (next < rows.size() && rows[next] == r) {
            ++next;
            continue;
        }
        kept.append(m_paths[r]);
    }
    m_paths = std::move(kept);
    if (m_playingRow >= 0) {
        // The distance from the start to above is the number of removed rows before the mark. With
        // rows 2, 5 and 9 removed and the mark on 7, above stands at 9, two rows went before it,
        // and the mark becomes 5.
        const auto above = std::lower_bound(rows.cbegin(), rows.cend(), m_playingRow);
        const bool gone = above != rows.cend() && *above == m_playingRow;
        m_playingRow = gone ? -1 : m_playingRow - int(above - rows.cbegin());
    }
    endResetModel();
}

void PlaylistModel::move(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= count() || to >= count())
        return;
    // Told as a change of the rows between the two places, the only ones whose text changes: a
    // move of rows would have a view lay out the whole list again.
    m_paths.move(from, to);
    // The entries between the two places shift by one towards the gap. With the mark on 4, a move
    // from 2 to 6 puts it on 3, and a move from 6 to 2 puts it on 5.
    if (m_playingRow == from)
        m_playingRow = to;
    else if (from < m_playingRow && to >= m_playingRow)
        --m_playingRow;
    else if (from > m_playingRow && to <= m_playingRow)
        ++m_playingRow;
    // The mark's font changes in these rows too, when it moved.
    emit dataChanged(
        index(std::min(from, to)), index(std::max(from, to)), { Qt::DisplayRole, Qt::FontRole, PlayingRole });
}

void PlaylistModel::swapRows(int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= count() || b >= count())
        return;
    m_paths.swapItemsAt(a, b);
    if (m_playingRow == a)
        m_playingRow = b;
    else if (m_playingRow == b)
        m_playingRow = a;
    // One signal spans both places, so unchanged rows between them are announced too.
    emit dataChanged(
        index(std::min(a, b)), index(std::max(a, b)), { Qt::DisplayRole, Qt::FontRole, PlayingRole });
}

void PlaylistModel::renumber()
{
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), { Qt::DisplayRole });
}

void PlaylistModel::setPlayingRow(int row)
{
    // A row outside the list takes the mark away.
    if (row < 0 || row >= count())
        row = -1;
    if (row == m_playingRow)
        return;
    const int before = m_playingRow;
    // The new row is set before either signal, so a view asking again gets the new answer for both
    // the old row and the new one.
    m_playingRow = row;
    tellPlaying(before);
    tellPlaying(row);
}

void PlaylistModel::tellPlaying(int row)
{
    if (row >= 0)
        emit dataChanged(index(row), index(row), { Qt::FontRole, PlayingRole });
}
