#pragma once

#include <QString>

struct AppState;
class Dialogs;
class DisplayState;
class Playlist;
class PlaylistModel;

// Finding text in the playlist's entries. The position of the last match belongs to the
// program, not to the Find window, so it survives closing and opening the window.
class FindInList
{
public:
    FindInList(
        AppState &state, DisplayState &display, Dialogs &dialogs, PlaylistModel &model, Playlist &playlist);

    static const char *const FoundTitle;
    static const char *const FinishedText;
    static const char *const FinishedTitle;

    // The last match, or -1 when the next search starts at the first entry.
    int lastFoundRow = -1;

    // "Find": from the first entry.
    void findFirst(const QString &text);
    // "Find Next": from the entry after the last match. Announces a match, naming the song,
    // and leaves the playlist, the current song and the player as they were.
    void findNext(const QString &text);
    // The first entry after from whose whole text (number included) holds text, letter case
    // folded; -1 when there is none.
    int nextMatch(const QString &text, int from) const;

private:
    AppState &m_state;
    DisplayState &m_display;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
    Playlist &m_playlist;
};
