#pragma once

#include <QList>
#include <QString>
#include <functional>

// What the logic asks of the windows. The main window fills these in; tests may fill in what
// they watch. Every hook does nothing until it is set.
struct UiHooks
{
    template <typename... A> struct Hook
    {
        std::function<void(A...)> fn;
        void operator()(A... a) const
        {
            if (fn)
                fn(a...);
        }
        Hook &operator=(std::function<void(A...)> f)
        {
            fn = std::move(f);
            return *this;
        }
    };

    Hook<> closeSplash;
    // Shows the Open window, modeless, without waiting; cancelEnabled false disables "Cancel".
    Hook<bool> showOpener;
    std::function<bool()> openerShowing = [] { return false; };
    // Shows the Save/Save As window, modeless; forNew: the List menu's New ("Save" disabled,
    // "Save As" chosen).
    Hook<bool> showSaver;
    // Moves the main window's top left corner to (left, top), in the unit of windowLeft/windowTop.
    Hook<int, int> moveMainWindow;
    Hook<> hideMainWindow;
    Hook<> showMainWindow;
    // Brings the main window back as the tray's Restore does (with the windows that went to the
    // tray with it), or to the front when it is not in the tray.
    Hook<> restoreWindows;
    Hook<> enableInvisTimer; // hides the main window once start-up has ended
    Hook<> enableUpdateTimer; // runs the update check once start-up has ended
    Hook<> startUpEnded; // what waited for the end of start-up goes on
    Hook<> updatePopupChecks; // popup menu's Play, Pause and Stop items
    Hook<> updateTrayTooltip; // notification-area tooltip
    Hook<> holdWithinScreen; // keeps a normal main window on the screen
    Hook<> fillScreen; // main window fills the screen
    Hook<int> scrollPlaylistTo; // the playlist entry to show as the top visible one
    // The song changed to the entry given: the playlist view brings it into sight, unless the
    // user is using the list.
    Hook<int> showPlayingSong;
    // Closes every window of the program, the main window last, letting each close (the
    // orderly end).
    Hook<> closeWindows;
    // The long list commands (media search, length check) strip the window: the visibility of
    // each top-level item of the menu bar, in its order; the two frames that hold every other
    // control; the search's status line and its text.
    std::function<QList<bool>()> menuVisibility = [] { return QList<bool>(); };
    Hook<QList<bool>> setMenuVisibility;
    Hook<bool> showFrames;
    Hook<bool> showSearchStatus;
    Hook<QString> setSearchStatus;
    // Ends the program at once, without any further saving.
    std::function<void()> endProgram;
};
