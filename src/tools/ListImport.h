#pragma once

#include <QString>

// The List menu's "Import Playlist...": a playlist of another player (M3U, M3U8 or PLS) chosen
// in an open window; its songs are added as a drop of that file on the list adds them, with the
// same messages.
namespace ListImport {

constexpr const char *WindowTitle = "Import Playlist";
// The open window's filter: the playlists the readers take.
QString nameFilter();

} // namespace ListImport
