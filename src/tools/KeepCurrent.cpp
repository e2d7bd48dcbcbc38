#include "tools/KeepCurrent.h"

#include "app/AppSettings.h"
#include "platform/MediaPlayer.h"
#include "playback/SongAdvance.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "session/Core.h"

namespace {
// PlayState values in which the player does not play.
constexpr int StateStopped = 0;
constexpr int StatePaused = 6;
} // namespace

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

void follow(Core &core, Place place, int playState)
{
    AppState &s = core.state;
    if (!place.removed) {
        const bool moved = s.CurSong != place.index;
        s.CurSong = qint16(place.index);
        core.playlist->DoSngNam();
        // Entries above it went: the state file names it by its new number.
        if (moved)
            core.files->SavList2();
        return;
    }
    s.CurSong = qint16(place.index);
    if (core.playlist->count() == 0) {
        // Nothing is left to play.
        core.player.setFileName(QString());
        core.display.setSongLine(QString());
        s.SongLen = Fixed4();
        s.SongPos = Fixed4();
        core.files->SavList2();
        core.appSettings->SetReg();
        return;
    }
    // A change of song, as Next would make it; a song that rested rests again.
    core.advance->loadCurrentFile();
    if (playState == StateStopped || playState == StatePaused)
        core.player.Pause();
    core.appSettings->SetReg();
}

} // namespace KeepCurrent
