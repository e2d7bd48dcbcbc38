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
    // the command file live. A list file is homeFolder + name + ".Npl".
    QString homeFolder;

    QString currentListPath; // full path of the current list file
    qint16 currentSong = 0; // zero-based index into the playlist; may be -1 or past the end
    PlayMode playMode = PlayMode::RepeatAll;
    bool introductionMode = false;
    int defaultPlay = 0; // 0 Play From Current Position, 1 Play From Start, 2 Stop
    bool autoUpdateCheck = true;
    LevellingMode levelling = LevellingMode::Off; // Misc > Volume Levelling

    Fixed4 songLength; // duration of the loaded song, seconds
    Fixed4 songPosition; // position in the loaded song, seconds

    std::array<qint16, 100> songHistory {}; // newest at 0

    bool notBusy = true;
    bool startingUp = false;
    bool cleanClose = true;
    bool inTray = false;

    int startTime = 0; // whole seconds since midnight at the first start-up step

    // Main window position recorded by every List menu click.
    qint16 windowTop = 0;
    qint16 windowLeft = 0;

    // The ban list: full song paths in file order; an entry may be empty.
    QString banFilePath;
    QStringList bannedSongs;
    bool askBeforeAddingBanned = false;
    bool addBannedWithoutAsking = false;
};
