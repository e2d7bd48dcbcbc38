#pragma once

class Core;
class MainFrm;

// The keys of the main window: Delete, Space, Ctrl+F, Ctrl+O and the keyboard's media keys, each
// doing what its menu item, the Play and Pause buttons or the desktop's media controls do. The
// menu items that have a key show it. No key acts while a text box has the focus (the box takes
// it) or while a long command has put the window's controls away.
namespace MainKeys {
void install(MainFrm &window, Core &core);
}
