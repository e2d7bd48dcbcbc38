#include "tools/KeepCurrent.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/DisplayState.h"
#include "platform/MediaPlayer.h"
#include "platform/PlayerState.h"
#include "playback/SongAdvance.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"

namespace KeepCurrent {

Place after(int current, const QList<int> &rows, int count)
{
    int above = 0;
    bool removed = false;
    for (int r : rows) {
        if (r < current)
            ++above;
        else if (r == current)
            removed = true;
    }
    const int left = count - int(rows.size());
    Place p { current - above, removed };
    if (current < 0)
        p.index = current;
    if (removed && p.index >= left)
        p.index = qMax(0, left - 1);
    return p;
}

void follow(const Parts &parts, Place place, int playState)
{
    AppState &s = parts.state;
    if (!place.removed) {
        const bool moved = s.currentSong != place.index;
        s.currentSong = qint16(place.index);
        parts.playlist.showCurrentSong();
        // Entries above it went: the state file names it by its new number.
        if (moved)
            parts.files.saveListState();
        return;
    }
    s.currentSong = qint16(place.index);
    if (parts.playlist.count() == 0) {
        // Nothing is left to play.
        parts.player.setFileName(QString());
        parts.display.setSongLine(QString());
        s.songLength = Fixed4();
        s.songPosition = Fixed4();
        parts.files.saveListState();
        parts.appSettings.saveSettings();
        return;
    }
    // A change of song, as Next would make it; a song that rested rests again.
    parts.advance.loadCurrentFile();
    if (PlayerStates::rests(playState))
        parts.player.pause();
    parts.appSettings.saveSettings();
}

} // namespace KeepCurrent
