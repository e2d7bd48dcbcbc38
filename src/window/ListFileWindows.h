#pragma once

class Core;
class PlaylistDrop;
class QWidget;

// The file windows of the List menu's "Import Playlist..." and "Export As M3U8...", both
// modeless: what the user picks is used when the window closes.
namespace ListFileWindows {

// The open window of a playlist to import; the file chosen goes to drop.
void askImport(QWidget *parent, PlaylistDrop &drop);
// The save window of the export; the file the user names is written.
void askExport(QWidget *parent, Core &core);

} // namespace ListFileWindows
