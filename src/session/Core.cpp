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
#include "tools/DuplicateCheck.h"
#include "tools/FindInList.h"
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
    state.HomeDir = homeDir.endsWith(QLatin1Char('/')) ? homeDir : homeDir + QLatin1Char('/');
    longCommand = std::make_unique<LongCommand>(state);
    playlist = std::make_unique<Playlist>(state, display, dialogs, model, selection);
    appSettings = std::make_unique<AppSettings>(*this);
    files = std::make_unique<PlaylistFiles>(*this);
    recent = std::make_unique<RecentLists>(*this);
    lists = std::make_unique<ListCommands>(*this);
    transport = std::make_unique<Transport>(*this);
    advance = std::make_unique<SongAdvance>(*this);
    lists->pressPlayUnlessPressed = [this] {
        if (!transport->pressed(1))
            transport->ChangePOpts(1);
    };
    recent->pressPlay = [this] { transport->ChangePOpts(1); };
    ban = std::make_unique<BanList>(*this);
    addRemove = std::make_unique<AddRemove>(*this);
    reorder = std::make_unique<Reorder>(*this);
    songs = std::make_unique<SongsMenu>(*this);
    find = std::make_unique<FindInList>(*this);
    shutdown = std::make_unique<Shutdown>(*this);
    startUp = std::make_unique<StartUp>(*this);
    dupCheck = std::make_unique<DuplicateCheck>(*this);
    lengthCheck = std::make_unique<LengthCheck>(*this);
    search = std::make_unique<MediaSearch>(*this);
}

Core::~Core() = default;
