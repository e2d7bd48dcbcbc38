#pragma once

#include <QString>

class PlaylistDrop;
class QWidget;

// The List menu's "Import Playlist...": a playlist of another player (M3U, M3U8 or PLS) chosen
// in an open window; its songs are added as a drop of that file on the list adds them, with the
// same messages.
namespace ListImport {

constexpr const char *WindowTitle = "Import Playlist";
// The open window's filter: the playlists the readers take.
QString nameFilter();

// Shows the open window, modeless; the file chosen goes to drop when the window closes.
void ask(QWidget *parent, PlaylistDrop &drop);

} // namespace ListImport
