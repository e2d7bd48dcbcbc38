/*
 * Ties the playlist model and its selection to the caption, song line and list count. Rows and
 * currentSong count from 0, while the number in front of an entry's text and in the song line
 * counts from 1. An entry reads like "3. /music/a.mp3", and the static helpers take the path, song
 * name or list name out of such text. Row arguments are checked against the model's count before
 * they are used to show, locate or focus a song.
 */
#include "playlist/Playlist.h"

#include "app/AppState.h"
#include "app/DisplayState.h"
#include "platform/Dialogs.h"
#include "platform/SongTypes.h"
#include "playlist/PlaylistModel.h"

#include <algorithm>

namespace {
constexpr QChar Separator = QLatin1Char('/');
constexpr const char *ProgramTitle = "Tarn Audio Player";

// A list file's name less its last four characters (".Npl"), trimmed. A name of four characters
// or fewer has nothing left once cut; we show it whole rather than nothing.
QString cutExtension(const QString &name)
{
    if (name.size() <= 4)
        return name.trimmed();
    return name.left(name.size() - 4).trimmed();
}
} // namespace

Playlist::Playlist(AppState &state, DisplayState &display, Dialogs &dialogs, PlaylistModel &model,
    QItemSelectionModel &selection)
    : m_state(state)
    , m_display(display)
    , m_dialogs(dialogs)
    , m_model(model)
    , m_selection(selection)
{
}

QString Playlist::fileNameOf(const QString &path)
{
    // Without a separator the index is -1, and the text is returned as it came.
    const qsizetype i = path.lastIndexOf(Separator);
    return i < 0 ? path : path.mid(i + 1);
}

QString Playlist::pathOfEntry(const QString &entry)
{
    const qsizetype i = entry.indexOf(QLatin1String(". "));
    return i < 0 ? QString() : entry.mid(i + 2);
}

QString Playlist::songName(const QString &entry)
{
    // The five's last four characters; the whole extension of the other song types.
    return SongTypes::withoutExtension(fileNameOf(entry)).trimmed().toString();
}

QString Playlist::listName(const QString &listPath)
{
    return cutExtension(fileNameOf(listPath));
}

QString Playlist::shownText(const QString &text)
{
    return PlaylistModel::shownText(text);
}

void Playlist::showListCount()
{
    m_display.setListCount(QString::number(m_model.count()));
}

QString Playlist::showCurrentSong()
{
    markCurrent();
    return showSongName();
}

void Playlist::markCurrent()
{
    m_model.setPlayingRow(m_state.currentSong);
}

QString Playlist::showSongName()
{
    const int n = m_model.count();
    // currentSong can point outside the list, for example after the list has shrunk or before a
    // song is chosen; caption and song line then keep their old text.
    if (n == 0 || m_state.currentSong < 0 || m_state.currentSong >= n)
        return {};
    const QString entry = m_model.entryText(m_state.currentSong);
    const QString song = songName(entry);
    m_display.setCaption(shownText(QLatin1String(ProgramTitle) + QLatin1String(" -- ")
        + listName(m_state.currentListPath) + QLatin1String(" --- ") + song));
    // For currentSong 0 and a song named "a" this shows "1. a".
    m_display.setSongLine(shownText(QString::number(m_state.currentSong + 1) + QLatin1String(". ") + song));
    return songPath(m_state.currentSong);
}

QString Playlist::songPath(int row) const
{
    if (row < 0 || row >= m_model.count())
        return {};
    const QString entry = m_model.entryText(row);
    // The entry's text after its first full stop, trimmed: the number holds no full stop.
    return entry.mid(entry.indexOf(QLatin1Char('.')) + 1).trimmed();
}

void Playlist::renumberEntries()
{
    m_selection.clear();
    m_model.renumber();
}

QString Playlist::fullMessage()
{
    return QStringLiteral(
        "The playlist is full: it holds at most %1 songs.\r\nThe other songs were not added.")
        .arg(PlaylistModel::MaxEntries);
}

int Playlist::appendPaths(const QStringList &paths)
{
    const int added = m_model.append(paths);
    // A count below the number offered means the model ran out of room, so one message covers all
    // the songs left out.
    if (added < paths.size())
        m_dialogs.message(fullMessage(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
    return added;
}

int Playlist::count() const
{
    return m_model.count();
}

QString Playlist::entryText(int row) const
{
    return m_model.entryText(row);
}

int Playlist::current() const
{
    const QModelIndex i = m_selection.currentIndex();
    return i.isValid() ? i.row() : -1;
}

void Playlist::setCurrent(int row, bool select)
{
    if (row < 0 || row >= m_model.count()) {
        // NoUpdate takes away the current entry but leaves the selected entries selected.
        m_selection.setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        return;
    }
    m_selection.setCurrentIndex(
        m_model.index(row), select ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
}

QList<int> Playlist::selectedRows() const
{
    QList<int> rows;
    const QModelIndexList sel = m_selection.selectedIndexes();
    rows.reserve(sel.size());
    for (const QModelIndex &i : sel)
        rows.append(i.row());
    // Qt promises no order for the selected indexes, so they are sorted to give callers ascending
    // rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Playlist::selectAll(bool value)
{
    // An empty model has no first or last row from which to build the range.
    if (m_model.count() == 0)
        return;
    const QItemSelection all(m_model.index(0), m_model.index(m_model.count() - 1));
    m_selection.select(all, value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}
