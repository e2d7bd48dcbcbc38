#pragma once

class Core;
class MainFrm;

// The main window's menu bar: its menus and items, each item wired to the operation it names.
// The items stay in the window's arrays by index (the recent lists and hidden placeholders keep
// their places); a play mode and a default play state are chosen by the index they store.
namespace MainMenus {
void build(MainFrm &window, Core &core);
}
