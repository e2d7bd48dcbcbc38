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
#include <utility>

namespace {
QAction *item(QMenu *menu, const char *caption)
{
    return menu->addAction(QString::fromUtf8(caption));
}

QAction *checkItem(QMenu *menu, const char *caption)
{
    QAction *action = item(menu, caption);
    action->setCheckable(true);
    return action;
}

void on(QAction *item, MainFrm &window, std::function<void()> operation)
{
    QObject::connect(item, &QAction::triggered, &window, std::move(operation));
}

// The number SongAdvance::choosePlayModeItem takes for the Introduction switch; the four play
// modes go by their own numbers.
constexpr int IntroductionItem = 5;
} // namespace

namespace MainMenus {

void build(MainFrm &w, Core &core)
{
    MenuItems &m = w.menus;
    QMenuBar *bar = w.menuBar();
    m.listMenu = bar->addMenu(QStringLiteral("&List"));
    m.directoryMenu = bar->addMenu(QStringLiteral("&Directory"));
    m.songsMenu = bar->addMenu(QStringLiteral("&Songs"));
    m.playModeMenu = bar->addMenu(QStringLiteral("&Play Mode"));
    m.helpMenu = bar->addMenu(QStringLiteral("&Help"));
    m.miscMenu = bar->addMenu(QStringLiteral("&Misc"));
    m.exit = bar->addAction(QStringLiteral("E&xit"));
    on(m.exit, w, [&core] { core.shutdown->saveAndEnd(); });

    QMenu *list = m.listMenu;
    m.newList = item(list, "&New");
    list->addSeparator();
    m.loadList = item(list, "&Load");
    m.saveList = item(list, "&Save");
    list->addSeparator();
    m.clearList = item(list, "&Clear");
    list->addSeparator();
    m.searchList = item(list, "Sea&rch");
    list->addSeparator();
    m.selectAll = item(list, "Select &All");
    m.deselectAll = item(list, "&Deselect All");
    list->addSeparator();
    m.removeSelectedSongs = item(list, "R&emove Selected Songs");
    m.recentListsSeparator = list->addSeparator();
    m.recentListsSeparator->setVisible(false);
    static_assert(std::tuple_size_v<decltype(m.recentLists)> == RecentLists::Shown);
    for (QAction *&recent : m.recentLists) {
        recent = item(list, "");
        recent->setVisible(false);
    }
    m.importPlaylist = item(list, "Import Playlist...");
    m.exportAsM3u8 = item(list, "Export As M3U8...");
    // Every List item first records where the window stands (a position outside the 16-bit range
    // is clamped), as its commands may save the settings.
    const auto listItem = [&w, &core](QAction *action, std::function<void()> operation) {
        on(action, w, [&w, &core, operation = std::move(operation)] {
            core.state.windowTop = qint16(qBound(-32768, w.y(), 32767));
            core.state.windowLeft = qint16(qBound(-32768, w.x(), 32767));
            operation();
        });
    };
    listItem(m.newList, [&core] { core.lists->askNewList(); });
    listItem(m.loadList, [&core] { core.lists->askListToOpen(); });
    listItem(m.saveList, [&core] { core.lists->askListToSave(); });
    listItem(m.clearList, [&core] { core.lists->clearList(); });
    listItem(m.searchList, [&core, &w] { Searcher::open(core, &w); });
    listItem(m.selectAll, [&core] { core.lists->selectAllEntries(); });
    listItem(m.deselectAll, [&core] { core.lists->deselectAllEntries(); });
    listItem(m.removeSelectedSongs, [&core] { core.addRemove->askAndRemoveSelectedSongs(); });
    for (int i = 0; i < RecentLists::Shown; ++i)
        listItem(m.recentLists[size_t(i)], [&core, i] { core.recent->openRecent(i); });
    listItem(m.importPlaylist, [&w] { ListFileWindows::askImport(&w, *w.playlistDrop); });
    listItem(m.exportAsM3u8, [&core, &w] { ListFileWindows::askExport(&w, core); });

    QMenu *directory = m.directoryMenu;
    m.addSelectedFiles = item(directory, "Add Selected &Files");
    m.addAllFiles = item(directory, "Add &All Files In Directory");
    directory->addSeparator();
    m.banSelectedFiles = item(directory, "Add Selected Files To &Ban List");
    directory->addSeparator();
    m.selectAllFiles = item(directory, "&Select All Files");
    m.deselectAllFiles = item(directory, "&Deselect All Files");
    directory->addSeparator();
    m.searchForMedia = item(directory, "Search Computer For &Media");
    on(m.addSelectedFiles, w, [&core] { core.addRemove->addSelectedFiles(); });
    on(m.addAllFiles, w, [&core] { core.addRemove->addAllFiles(); });
    on(m.banSelectedFiles, w, [&core] { core.addRemove->banSelectedFiles(); });
    on(m.selectAllFiles, w, [&core] { core.addRemove->setAllFilesSelected(true); });
    on(m.deselectAllFiles, w, [&core] { core.addRemove->setAllFilesSelected(false); });
    on(m.searchForMedia, w, [&core] { core.search->searchDrives(); });

    QMenu *songs = m.songsMenu;
    m.nextSong = item(songs, "&Next Song");
    m.previousSong = item(songs, "&Previous Song");
    songs->addSeparator();
    m.sortAlphabetically = item(songs, "&Sort Alphabetically");
    m.randomise = item(songs, "&Randomise");
    songs->addSeparator();
    m.checkForDuplicates = item(songs, "Check For &Duplicates");
    m.checkLength = item(songs, "Check &Length");
    songs->addSeparator();
    m.createCopyFile = item(songs, "&Create Copy File");
    on(m.nextSong, w, [&core] { core.advance->nextSong(); });
    on(m.previousSong, w, [&core] { core.advance->previousSong(); });
    on(m.sortAlphabetically, w, [&core] { core.reorder->sortSongs(); });
    on(m.randomise, w, [&core] { core.reorder->shuffleSongs(); });
    on(m.checkForDuplicates, w, [&core] { core.dupCheck->checkForDuplicates(); });
    on(m.checkLength, w, [&core] { core.lengthCheck->checkLengths(); });
    on(m.createCopyFile, w, [&core] { core.songs->createCopyFile(); });

    QMenu *playMode = m.playModeMenu;
    m.repeatAll = checkItem(playMode, "Repeat &All");
    m.repeatOne = checkItem(playMode, "Repeat &One");
    m.onceThrough = checkItem(playMode, "Once &Through");
    m.randomPlay = checkItem(playMode, "&Random Play");
    playMode->addSeparator();
    m.introduction = checkItem(playMode, "&Introduction");
    const std::pair<QAction *, int> playModeItems[] = { { m.repeatAll, int(PlayMode::RepeatAll) },
        { m.repeatOne, int(PlayMode::RepeatOne) }, { m.onceThrough, int(PlayMode::OnceThrough) },
        { m.randomPlay, int(PlayMode::RandomPlay) }, { m.introduction, IntroductionItem } };
    for (const auto &[action, number] : playModeItems)
        on(action, w, [&core, number] { core.advance->choosePlayModeItem(number); });

    QMenu *help = m.helpMenu;
    m.helpPages = item(help, "&Help");
    m.helpAbout = item(help, "&About");
    help->addSeparator();
    m.checkForUpdate = item(help, "&Check for update");
    help->addSeparator()->setVisible(false);
    help->addSeparator()->setVisible(false);
    m.automaticUpdateCheck = checkItem(help, "&Automatically Check For Updates");
    on(m.helpPages, w, [&w] { w.extras->showHelp(); });
    on(m.helpAbout, w, [&w] { w.extras->showAbout(); });
    on(m.checkForUpdate, w, [&w] { w.extras->showUpDater(); });
    on(m.automaticUpdateCheck, w, [&w] { w.extras->toggleAutoUpdate(); });

    QMenu *misc = m.miscMenu;
    m.defaultPlayMenu = new QMenu(QStringLiteral("&Default Play State"), misc);
    m.defaultPlayItem = misc->addMenu(m.defaultPlayMenu);
    m.banListControls = item(misc, "&Ban List Controls");
    m.lightShow = checkItem(misc, "L&ight Show");
    on(m.banListControls, w, [&w] { w.showBanList(); });
    on(m.lightShow, w, [&w] { w.extras->switchLightShow(); });
    m.playFromCurrentPosition = checkItem(m.defaultPlayMenu, "Play From &Current Position");
    m.playFromStart = checkItem(m.defaultPlayMenu, "Play From St&art");
    m.playStopped = checkItem(m.defaultPlayMenu, "&Stop");
    // The numbers the default play state is stored by.
    const std::pair<QAction *, int> defaultPlayItems[]
        = { { m.playFromCurrentPosition, 0 }, { m.playFromStart, 1 }, { m.playStopped, 2 } };
    for (const auto &[action, number] : defaultPlayItems)
        on(action, w, [&core, number] { core.advance->chooseDefaultPlay(number); });

    // After the Misc items of old: how loud songs play by their gain tags, one of three.
    m.levellingMenu = misc->addMenu(QStringLiteral("&Volume Levelling"));
    m.levellingOff = checkItem(m.levellingMenu, "&Off");
    m.levellingTrack = checkItem(m.levellingMenu, "&Track");
    m.levellingAlbum = checkItem(m.levellingMenu, "&Album");
    auto *levellingGroup = new QActionGroup(m.levellingMenu);
    const std::pair<QAction *, LevellingMode> levellingItems[] = { { m.levellingOff, LevellingMode::Off },
        { m.levellingTrack, LevellingMode::Track }, { m.levellingAlbum, LevellingMode::Album } };
    for (const auto &[action, mode] : levellingItems) {
        action->setChecked(core.state.levelling == mode);
        levellingGroup->addAction(action);
        on(action, w, [&core, mode = mode] {
            LevellingSetting::choose(core.state, *core.appSettings, core.player, core.display, mode);
        });
    }
}

} // namespace MainMenus
