/*
 * Builds the application's working objects in dependency order and wires them together. Most
 * constructors take the same state, dialogs and model, so the parts work on shared data, and
 * dereference objects made a few lines earlier; moving a line up can dereference an empty pointer.
 * Where two parts need each other, the later one is handed back through a setter or a callback
 * once it exists.
 */
#include "session/Core.h"

#include "app/AppSettings.h"
#include "app/LongCommand.h"
#include "banlist/BanList.h"
#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "playlist/ListCommands.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/RecentLists.h"
#include "search/MediaSearch.h"
#include "session/Shutdown.h"
#include "session/StartUp.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"
#include "tools/DuplicateCheck.h"
#include "tools/FindInList.h"
#include "tools/KeepCurrent.h"
#include "tools/LengthCheck.h"
#include "tools/Reorder.h"
#include "tools/SongsMenu.h"

Core::Core(Seams seams, const QString &homeDir)
    : dialogs(seams.dialogs)
    , clock(seams.clock)
    , random(seams.random)
    , player(seams.player)
    , settings(seams.settings)
{
    // The closing slash keeps RecentLists::captionFor exact: with "/home/a/", "/home/a/Rock.Npl"
    // is shown as "Rock", while "/home/ab/Rock.Npl" does not count as inside the home folder.
    state.homeFolder = homeDir.endsWith(QLatin1Char('/')) ? homeDir : homeDir + QLatin1Char('/');
    longCommand = std::make_unique<LongCommand>(state, ui);
    playlist = std::make_unique<Playlist>(state, display, dialogs, model, selection);
    appSettings = std::make_unique<AppSettings>(settings, state);
    recent = std::make_unique<RecentLists>(state, settings, *appSettings, player, *playlist);
    files = std::make_unique<PlaylistFiles>(state, ui, dialogs, model, *playlist, *appSettings, *recent);
    lists = std::make_unique<ListCommands>(
        state, ui, dialogs, model, player, *playlist, *longCommand, *files, *recent);
    // PlaylistFiles and ListCommands are built with a reference to recent, so it gets them only
    // now; openRecent dereferences both pointers and must not run earlier.
    recent->useListCommands(*files, *lists);
    transport = std::make_unique<Transport>(state, display, ui, player, *playlist, *appSettings);
    advance = std::make_unique<SongAdvance>(
        state, display, ui, player, random, *playlist, *files, *appSettings, *transport);
    transport->useSongAdvance(*advance);
    // A media search or a length check keeps the player silent: no song follows into it.
    QObject::connect(longCommand.get(), &LongCommand::holdsPlayer, advance.get(), [this] { advance->forgetQueuedSong(); });
    lists->pressPlayUnlessPressed = [this] {
        if (!transport->pressed(1))
            transport->pressButton(1);
    };
    // Unlike the hook above, this presses Play whatever the button's state, since openRecent has
    // just loaded another list.
    recent->pressPlay = [this] { transport->pressButton(1); };
    ban = std::make_unique<BanList>(state, dialogs);
    addRemove = std::make_unique<AddRemove>(state, ui, dialogs, model, *playlist, *ban, stallGuards);
    // The lambda looks addRemove up when called, which lets appSettings exist long before it.
    appSettings->browserFolder = [this] { return addRemove->browser().folder(); };
    reorder = std::make_unique<Reorder>(state, model, *playlist, random, *advance);
    songs = std::make_unique<SongsMenu>(state, dialogs, model);
    find = std::make_unique<FindInList>(state, display, dialogs, model, *playlist);
    // Both receive the whole Core while dupCheck, lengthCheck and search are still unmade.
    shutdown = std::make_unique<Shutdown>(*this);
    startUp = std::make_unique<StartUp>(*this);
    dupCheck
        = std::make_unique<DuplicateCheck>(state, display, dialogs, model, player, *playlist, *longCommand);
    lengthCheck = std::make_unique<LengthCheck>(state, display, dialogs, model, player, *playlist,
        *longCommand, *files, *appSettings, *ban, *advance);
    lengthCheck->followCurrentSong = [this](KeepCurrent::Place place, int playState) {
        KeepCurrent::follow(keepCurrentParts(), place, playState);
    };
    dupCheck->followCurrentSong = [this](KeepCurrent::Place place, int playState) {
        KeepCurrent::follow(keepCurrentParts(), place, playState);
    };
    // Comes after dupCheck, which a completed search may start as its last step.
    search = std::make_unique<MediaSearch>(
        state, ui, dialogs, model, *playlist, *longCommand, *addRemove, *dupCheck, stallGuards.walks);
}

Core::~Core() = default;

// Dereferences files and advance, so it is valid only once the constructor has made them.
KeepCurrent::Parts Core::keepCurrentParts()
{
    return { state, display, player, *playlist, *files, *appSettings, *advance };
}
