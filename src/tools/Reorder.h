#pragma once

struct AppState;
class Playlist;
class PlaylistModel;
class Random;
class SongAdvance;

// The move buttons under the playlist, the sort by song name and the shuffle.
class Reorder
{
public:
    // Indexes of the move buttons.
    enum Move { ToTop, Up5, UpOne, DownOne, Down5, ToBottom };

    Reorder(AppState &state, PlaylistModel &model, Playlist &playlist, Random &random, SongAdvance &advance);

    // Moves the one selected entry as button index says; currentSong follows, and the moved entry
    // stays the only one selected so that repeated clicks keep moving it.
    void pressMoveButton(int index);
    // Sorts by song name (see Alpha); the first entry becomes the current song.
    void sortSongs();
    // A draw without replacement from the program's one generator; the first entry becomes
    // the current song.
    void shuffleSongs();

    // Where button index moves the entry at s in a list of count, or s when it does not act.
    static int target(int index, int s, int count);
    // Where the current song is after an entry moved from old to now.
    static int follow(int curSong, int old, int now);

private:
    AppState &m_state;
    PlaylistModel &m_model;
    Playlist &m_playlist;
    Random &m_random;
    SongAdvance &m_advance;
};
