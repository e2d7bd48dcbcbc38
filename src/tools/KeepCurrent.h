#pragma once

#include <QList>

class AppSettings;
struct AppState;
class DisplayState;
class MediaPlayer;
class Playlist;
class PlaylistFiles;
class SongAdvance;

// Keeps currentSong naming the song in the player when a command removes entries from the list.
namespace KeepCurrent {

struct Place
{
    int index = 0; // currentSong after the removal
    bool removed = false; // the current entry itself was among the removed ones
};

// Where the current entry is once rows (positions before the removal, any order) are gone from a
// list of count entries: the index follows its entry; when the entry itself went, the one that
// took its place becomes current, or the new last one, or 0 in an empty list. An index past the
// end (after Once Through) stays one past the new end.
Place after(int current, const QList<int> &rows, int count);

// After the removal: currentSong becomes place.index, and when the current entry went, the player is
// given the new current song (the state file and the settings name it) in the play state given
// (playState: 0 and 6 rest, any other plays); an empty list leaves the player with nothing.
// The song line and caption show the current song.
struct Parts
{
    AppState &state;
    DisplayState &display;
    MediaPlayer &player;
    Playlist &playlist;
    PlaylistFiles &files;
    AppSettings &appSettings;
    SongAdvance &advance;
};
void follow(const Parts &parts, Place place, int playState);

} // namespace KeepCurrent
