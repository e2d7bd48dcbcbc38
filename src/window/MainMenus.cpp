/*
 * Fills the window's menu bar and ties its items to calls into the core's services and the
 * window's own helpers. The items live in arrays on the window under fixed indexes, separators
 * included, and the wiring picks them by those same numbers, so adding or removing a caption
 * shifts the items after it. Handlers find their target at the click, not while the menus are
 * built. The exception is the levelling mode, which is read during the build to set the first
 * check mark.
 */
#include "window/MainMenus.h"

#include "app/LevellingSetting.h"
#include "extras/Extras.h"
#include "playback/SongAdvance.h"
#include "playlist/ListCommands.h"
#include "playlist/RecentLists.h"
#include "search/MediaSearch.h"
#include "session/Core.h"
#include "session/Shutdown.h"
#include "tools/AddRemove.h"
#include "tools/DuplicateCheck.h"
#include "tools/LengthCheck.h"
#include "tools/Reorder.h"
#include "tools/SongsMenu.h"
#include "window/ListFileWindows.h"
#include "window/MainFrm.h"
#include "window/Searcher.h"

#include <QActionGroup>
#include <QMenuBar>
#include <functional>

namespace {
// Adds the items of a menu; "-" makes a separator. Returns the actions in index order.
template <size_t N>
void addItems(QMenu *menu, std::array<QAction *, N> &items, const std::array<const char *, N> &captions)
{
    // The index counts separators too: in the List menu "&Load" is item 2, because the separator
    // after "&New" takes index 1.
    for (size_t i = 0; i < N; ++i) {
        // Fewer than N captions leave the rest of the array null; those slots add nothing to the
        // menu and keep their old pointer in items.
        if (!captions[i])
            continue;
        // Compared by text, not by pointer. An empty caption is no separator: it becomes an
        // ordinary action without text, as in the recent list slots.
        if (QLatin1String(captions[i]) == QLatin1String("-"))
            items[i] = menu->addSeparator();
        else
            items[i] = menu->addAction(QString::fromUtf8(captions[i]));
    }
}

// The window is the connection's context, so the handler is dropped when the window is destroyed;
// whatever the operation captures by reference must live until then. Qt sends triggered for a
// user's choice or trigger(), not for setChecked(), so code can set a check mark without running
// the operation.
void on(QAction *item, MainFrm &window, std::function<void()> operation)
{
    QObject::connect(item, &QAction::triggered, &window, std::move(operation));
}
} // namespace

namespace MainMenus {

// core.state.levelling must have its value before this runs. Run it once per window: a second run
// would add another set of menus and point the arrays at the new items.
void build(MainFrm &w, Core &core)
{
    QMenuBar *bar = w.menuBar();
    static const std::array<const char *, 6> titles
        = { "&List", "&Directory", "&Songs", "&Play Mode", "&Help", "&Misc" };
    for (int i = 0; i < 6; ++i)
        w.Main[i] = bar->addMenu(QString::fromUtf8(titles[i]));
    // A top-level item that acts on click.
    w.MainExit = bar->addAction(QStringLiteral("E&xit"));
    on(w.MainExit, w, [&core] { core.shutdown->saveAndEnd(); });

    addItems<21>(w.Main[0], w.SubList,
        { "&New", "-", "&Load", "&Save", "-", "&Clear", "-", "Sea&rch", "-", "Select &All", "&Deselect All",
            "-", "R&emove Selected Songs", "-", "", "", "", "", "", "Import Playlist...",
            "Export As M3U8..." });
    // Item 13 is the separator above the recent lists, and 14 to 18 are their five slots.
    for (int i = 13; i <= 18; ++i)
        w.SubList[i]->setVisible(false);
    // Every List item first records where the window stands (a position outside the 16-bit range
    // is clamped), as its commands may save the settings.
    const auto listItem = [&w, &core](int index, std::function<void()> operation) {
        // The operation is moved into the connected handler, so it outlives listItem, which ends
        // with build().
        on(w.SubList[index], w, [&w, &core, operation = std::move(operation)] {
            // Without the clamp the cast would wrap: 40000 would be kept as -25536 instead of
            // 32767.
            core.state.windowTop = qint16(qBound(-32768, w.y(), 32767));
            core.state.windowLeft = qint16(qBound(-32768, w.x(), 32767));
            operation();
        });
    };
    listItem(0, [&core] { core.lists->askNewList(); });
    listItem(2, [&core] { core.lists->askListToOpen(); });
    listItem(3, [&core] { core.lists->askListToSave(); });
    listItem(5, [&core] { core.lists->clearList(); });
    listItem(7, [&core, &w] { Searcher::open(core, &w); });
    listItem(9, [&core] { core.lists->selectAllEntries(); });
    listItem(10, [&core] { core.lists->deselectAllEntries(); });
    listItem(12, [&core] { core.addRemove->askAndRemoveSelectedSongs(); });
    // Slot 4 is item 18, so Shown must not exceed 5, or Import Playlist at 19 would get a second
    // handler. The index is copied, as the loop variable is gone by the time of a click.
    for (int i = 0; i < RecentLists::Shown; ++i)
        listItem(14 + i, [&core, i] { core.recent->openRecent(i); });
    listItem(19, [&w] { ListFileWindows::askImport(&w, *w.playlistDrop); });
    listItem(20, [&core, &w] { ListFileWindows::askExport(&w, core); });

    addItems<9>(w.Main[1], w.SubDir,
        { "Add Selected &Files", "Add &All Files In Directory", "-", "Add Selected Files To &Ban List", "-",
            "&Select All Files", "&Deselect All Files", "-", "Search Computer For &Media" });
    on(w.SubDir[0], w, [&core] { core.addRemove->addSelectedFiles(); });
    on(w.SubDir[1], w, [&core] { core.addRemove->addAllFiles(); });
    on(w.SubDir[3], w, [&core] { core.addRemove->banSelectedFiles(); });
    on(w.SubDir[5], w, [&core] { core.addRemove->setAllFilesSelected(true); });
    on(w.SubDir[6], w, [&core] { core.addRemove->setAllFilesSelected(false); });
    on(w.SubDir[8], w, [&core] { core.search->searchDrives(); });

    addItems<10>(w.Main[2], w.SubSong,
        { "&Next Song", "&Previous Song", "-", "&Sort Alphabetically", "&Randomise", "-",
            "Check For &Duplicates", "Check &Length", "-", "&Create Copy File" });
    on(w.SubSong[0], w, [&core] { core.advance->nextSong(); });
    on(w.SubSong[1], w, [&core] { core.advance->previousSong(); });
    on(w.SubSong[3], w, [&core] { core.reorder->sortSongs(); });
    on(w.SubSong[4], w, [&core] { core.reorder->shuffleSongs(); });
    on(w.SubSong[6], w, [&core] { core.dupCheck->checkForDuplicates(); });
    on(w.SubSong[7], w, [&core] { core.lengthCheck->checkLengths(); });
    on(w.SubSong[9], w, [&core] { core.songs->createCopyFile(); });

    addItems<6>(w.Main[3], w.SubMode,
        { "Repeat &All", "Repeat &One", "Once &Through", "&Random Play", "-", "&Introduction" });
    // Index 4 is the separator. Qt flips the clicked item's mark before it sends triggered, and no
    // action group joins these items, so a click does not by itself untick another.
    for (int i : { 0, 1, 2, 3, 5 }) {
        w.SubMode[i]->setCheckable(true);
        on(w.SubMode[i], w, [&core, i] { core.advance->choosePlayModeItem(i); });
    }

    // Items 4 and 5 of the Help menu are hidden placeholders, so that the automatic check keeps
    // its index 6.
    addItems<7>(w.Main[4], w.SubHlp,
        { "&Help", "&About", "-", "&Check for update", "-", "-", "&Automatically Check For Updates" });
    w.SubHlp[4]->setVisible(false);
    w.SubHlp[5]->setVisible(false);
    w.SubHlp[6]->setCheckable(true);
    on(w.SubHlp[0], w, [&w] { w.extras->showHelp(); });
    on(w.SubHlp[1], w, [&w] { w.extras->showAbout(); });
    on(w.SubHlp[3], w, [&w] { w.extras->showUpDater(); });
    on(w.SubHlp[6], w, [&w] { w.extras->toggleAutoUpdate(); });

    // Made by hand, as addItems makes plain actions and separators but no submenus. Main[5] owns
    // the submenu, and SubMisc[0] is the action that opens it.
    w.SubDefMenu = new QMenu(QStringLiteral("&Default Play State"), w.Main[5]);
    w.SubMisc[0] = w.Main[5]->addMenu(w.SubDefMenu);
    w.SubMisc[1] = w.Main[5]->addAction(QStringLiteral("&Ban List Controls"));
    w.SubMisc[2] = w.Main[5]->addAction(QStringLiteral("L&ight Show"));
    w.SubMisc[2]->setCheckable(true);
    on(w.SubMisc[1], w, [&w] { w.showBanList(); });
    on(w.SubMisc[2], w, [&w] { w.extras->switchLightShow(); });
    addItems<3>(w.SubDefMenu, w.SubDef, { "Play From &Current Position", "Play From St&art", "&Stop" });
    // The index itself is the choice passed on: 0 for the current position, 1 for the start, 2 for
    // stop. Reordering the captions would change what each one selects.
    for (int i = 0; i < 3; ++i) {
        w.SubDef[i]->setCheckable(true);
        on(w.SubDef[i], w, [&core, i] { core.advance->chooseDefaultPlay(i); });
    }

    // After the Misc items of old: how loud songs play by their gain tags, one of three.
    w.levellingMenu = w.Main[5]->addMenu(QStringLiteral("&Volume Levelling"));
    addItems<3>(w.levellingMenu, w.levellingItems, { "&Off", "&Track", "&Album" });
    // The group is exclusive by default: checking one item unticks the others. A click on the
    // checked item leaves it checked but still sends triggered, so choose() runs again with the
    // same mode.
    auto *levellingGroup = new QActionGroup(w.levellingMenu);
    // Must stay in the order of the captions: with Track in the state, i = 1 is the one checked.
    const LevellingMode modes[] = { LevellingMode::Off, LevellingMode::Track, LevellingMode::Album };
    for (int i = 0; i < 3; ++i) {
        w.levellingItems[i]->setCheckable(true);
        w.levellingItems[i]->setChecked(core.state.levelling == modes[i]);
        levellingGroup->addAction(w.levellingItems[i]);
        // The mode is copied into the handler, since the modes array is gone once build() returns.
        on(w.levellingItems[i], w, [&core, mode = modes[i]] { LevellingSetting::choose(core.state, *core.appSettings, core.player, core.display, mode); });
    }
}

} // namespace MainMenus
