#pragma once

#include "app/AppState.h"
#include "app/DisplayState.h"
#include "app/UiHooks.h"
#include "platform/StallGuard.h"
#include "playlist/PlaylistModel.h"
#include "tools/KeepCurrent.h"

#include <QItemSelectionModel>
#include <memory>

class Dialogs;
class Clock;
class Random;
class MediaPlayer;
class SettingsStore;

class Playlist;
class PlaylistFiles;
class RecentLists;
class ListCommands;
class Transport;
class SongAdvance;
class BanList;
class AddRemove;
class Reorder;
class SongsMenu;
class FindInList;
class Shutdown;
class AppSettings;
class StartUp;
class DuplicateCheck;
class LengthCheck;
class MediaSearch;
class LongCommand;

// The application object: the shared state, the seams and every subsystem. Windows sit on
// top of it; tests build one with scripted dialogs, a fake clock and a temporary home.
class Core
{
public:
    struct Seams
    {
        Dialogs &dialogs;
        Clock &clock;
        Random &random;
        MediaPlayer &player;
        SettingsStore &settings;
    };

    // homeDir: the program's home folder, with or without its trailing separator.
    Core(Seams seams, const QString &homeDir);
    ~Core();
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    AppState state;
    DisplayState display;
    UiHooks ui;

    Dialogs &dialogs;
    Clock &clock;
    Random &random;
    MediaPlayer &player;
    SettingsStore &settings;

    // The threads that may wait on a file system, capped per kind of work.
    StallGuards stallGuards;
    PlaylistModel model;
    QItemSelectionModel selection { &model };

    // The one long command that may run, and the requests waiting for it.
    std::unique_ptr<LongCommand> longCommand;
    std::unique_ptr<Playlist> playlist;
    std::unique_ptr<AppSettings> appSettings;
    std::unique_ptr<PlaylistFiles> files;
    std::unique_ptr<RecentLists> recent;
    std::unique_ptr<ListCommands> lists;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<SongAdvance> advance;
    std::unique_ptr<BanList> ban;
    std::unique_ptr<AddRemove> addRemove;
    std::unique_ptr<Reorder> reorder;
    std::unique_ptr<SongsMenu> songs;
    std::unique_ptr<FindInList> find;
    std::unique_ptr<Shutdown> shutdown;
    std::unique_ptr<StartUp> startUp;
    std::unique_ptr<DuplicateCheck> dupCheck;
    std::unique_ptr<LengthCheck> lengthCheck;
    std::unique_ptr<MediaSearch> search;

    // What keeping the current song after a removal works on.
    KeepCurrent::Parts keepCurrentParts();
};
