#pragma once

#include "app/Fixed4.h"
#include "platform/LevellingMode.h"

#include <QString>
#include <QStringList>
#include <array>

// The Play Mode menu's modes, numbered as the settings keep them.
enum class PlayMode : qint16 { RepeatAll = 0, RepeatOne = 1, OnceThrough = 2, RandomPlay = 3 };

// The state the whole program shares. One instance, owned by Core; subsystems get it by
// reference. Menu check marks that are state (Introduction, the default play state, the
// automatic update check) live here and the menus mirror them.
struct AppState
{
    // The program's home folder with its trailing separator: where playlists, the ban file and
    // the command file live. A list file is HomeDir + name + ".Npl".
    QString HomeDir;

    QString CurList; // full path of the current list file
    qint16 CurSong = 0; // zero-based index into the playlist; may be -1 or past the end
    ::PlayMode PlayMode = ::PlayMode::RepeatAll;
    bool IntroMode = false;
    int DefPlay = 0; // 0 Play From Current Position, 1 Play From Start, 2 Stop
    bool AutoUpdate = true;
    LevellingMode Levelling = LevellingMode::Off; // Misc > Volume Levelling

    Fixed4 SongLen; // duration of the loaded song, seconds
    Fixed4 SongPos; // position in the loaded song, seconds

    std::array<qint16, 100> SongHistory {}; // newest at 0

    bool NotBusy = true;
    bool StartingUp = false;
    bool CleanClose = true;
    bool InTray = false;

    int StartTime = 0; // whole seconds since midnight at the first start-up step

    // Main window position recorded by every List menu click.
    qint16 WinTop = 0;
    qint16 WinLeft = 0;

    // The ban list: full song paths in file order; an entry may be empty.
    QString BanFile;
    QStringList BanList;
    bool AskBanned = false;
    bool AutoAddBanned = false;
};
