#pragma once

#include "playlist/PlaylistModel.h"

#include <QItemSelectionModel>
#include <QString>

class PlaylistModel;
class DisplayState;
class Dialogs;
struct AppState;

// The playlist's display and numbering operations over the model and its selection.
class Playlist
{
public:
    Playlist(AppState &state, DisplayState &display, Dialogs &dialogs, PlaylistModel &model,
        QItemSelectionModel &selection);

    // The text after the last separator of path; path itself when it has none.
    static QString fileNameOf(const QString &path);
    // The path of an entry: its text after the first ". ".
    static QString pathOfEntry(const QString &entry);
    // The song name of an entry (or path): after the last separator, less its extension (the
    // last four characters for the five first song types and names of no song type, the whole
    // extension for the others), trimmed.
    static QString songName(const QString &entry);
    // The list name of a list file path: its file name less the extension, trimmed.
    static QString listName(const QString &listPath);

    // A caption or song line longer than this is cut and ends in an ellipsis.
    static constexpr int MaxShownChars = PlaylistModel::MaxShownChars;
    static QString shownText(const QString &text);

    // List Count ← the number of entries.
    void showListCount();
    // Caption and song line for currentSong, and its entry marked as the song that plays; returns
    // its path, or "" (changing nothing but the mark, which goes) when currentSong names no entry.
    QString showCurrentSong();
    // showCurrentSong without the mark: the song line names another song for a moment (Find).
    QString showSongName();
    // The mark on currentSong's entry, or on none when it names no entry.
    void markCurrent();
    // Renumbers from 1 in view order; the selection is lost, currentSong is kept.
    void renumberEntries();

    // Appends paths at the end; refuses those past the capacity with one message.
    // Returns how many were appended.
    int appendPaths(const QStringList &paths);
    static QString fullMessage();

    int count() const;
    QString entryText(int row) const;
    // The path DoSngNam gives for entry row, without showing or marking anything; "" for none.
    QString songPath(int row) const;
    // The view's current (focused) entry, -1 when there is none.
    int current() const;
    // Makes row the current entry. With select, it also becomes the only selected entry.
    void setCurrent(int row, bool select = true);
    QList<int> selectedRows() const;
    void selectAll(bool value);

    PlaylistModel &model() { return m_model; }
    QItemSelectionModel &selection() { return m_selection; }

private:
    AppState &m_state;
    DisplayState &m_display;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
    QItemSelectionModel &m_selection;
};
