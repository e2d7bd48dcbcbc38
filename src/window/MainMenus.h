#pragma once

#include <array>

class Core;
class MainFrm;
class QAction;
class QMenu;

// The main window's menus and their items, each by what it does. The menus hold a few items
// that are out of sight (the recent lists while there are none, two separators in Help), in the
// places they have always had.
struct MenuItems
{
    QMenu *listMenu = nullptr;
    QAction *newList = nullptr;
    QAction *loadList = nullptr;
    QAction *saveList = nullptr;
    QAction *clearList = nullptr;
    QAction *searchList = nullptr;
    QAction *selectAll = nullptr;
    QAction *deselectAll = nullptr;
    QAction *removeSelectedSongs = nullptr;
    // The lists opened last, most recent first, under a separator of their own; hidden while
    // unused.
    QAction *recentListsSeparator = nullptr;
    std::array<QAction *, 5> recentLists {};
    QAction *importPlaylist = nullptr;
    QAction *exportAsM3u8 = nullptr;

    QMenu *directoryMenu = nullptr;
    QAction *addSelectedFiles = nullptr;
    QAction *addAllFiles = nullptr;
    QAction *banSelectedFiles = nullptr;
    QAction *selectAllFiles = nullptr;
    QAction *deselectAllFiles = nullptr;
    QAction *searchForMedia = nullptr;

    QMenu *songsMenu = nullptr;
    QAction *nextSong = nullptr;
    QAction *previousSong = nullptr;
    QAction *sortAlphabetically = nullptr;
    QAction *randomise = nullptr;
    QAction *checkForDuplicates = nullptr;
    QAction *checkLength = nullptr;
    QAction *createCopyFile = nullptr;

    // One of the four play modes is checked; Introduction is a switch of its own.
    QMenu *playModeMenu = nullptr;
    QAction *repeatAll = nullptr;
    QAction *repeatOne = nullptr;
    QAction *onceThrough = nullptr;
    QAction *randomPlay = nullptr;
    QAction *introduction = nullptr;

    QMenu *helpMenu = nullptr;
    QAction *helpPages = nullptr;
    QAction *helpAbout = nullptr;
    QAction *checkForUpdate = nullptr;
    QAction *automaticUpdateCheck = nullptr;

    QMenu *miscMenu = nullptr;
    // Misc > Default Play State: how a list starts when it is loaded, one of three.
    QAction *defaultPlayItem = nullptr; // the Misc item that opens the submenu
    QMenu *defaultPlayMenu = nullptr;
    QAction *playFromCurrentPosition = nullptr;
    QAction *playFromStart = nullptr;
    QAction *playStopped = nullptr;
    QAction *banListControls = nullptr;
    QAction *lightShow = nullptr;
    // Misc > Volume Levelling: how loud songs play by their gain tags, one of three.
    QMenu *levellingMenu = nullptr;
    QAction *levellingOff = nullptr;
    QAction *levellingTrack = nullptr;
    QAction *levellingAlbum = nullptr;

    // The top-level item that acts on click.
    QAction *exit = nullptr;
};

// Builds the menu bar into window.menus, each item wired to the operation it names.
namespace MainMenus {
void build(MainFrm &window, Core &core);
}
