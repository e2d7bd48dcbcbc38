#pragma once

#include "app/AppSettings.h"
#include "platform/GstMediaPlayer.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "playlist/Playlist.h"
#include "session/Core.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QTemporaryDir>

// A whole Core on the real player (into the fake sink), real settings and a real home folder
// in a temporary directory. Only message boxes and the clock are scripted. Player: the real
// player or a class derived from it that watches what it is asked.
template <typename Player = GstMediaPlayer> struct BasicPlaybackRig
{
    QTemporaryDir tmp;
    ScriptedDialogs dialogs;
    FakeClock clock;
    LcgRandom random;
    Player player;
    SettingsStore settings;
    Core core;

    BasicPlaybackRig()
        : settings(tmp.path() + QStringLiteral("/t.ini"))
        , core({ dialogs, clock, random, player, settings }, home(tmp))
    {
    }

    static QString home(const QTemporaryDir &dir)
    {
        const QString h = dir.path() + QStringLiteral("/home/");
        QDir().mkpath(h);
        return h;
    }

    // Fills the playlist and, when asked, names a list file so the tick writes a state file.
    void setList(const QStringList &paths, bool withListFile = false)
    {
        core.model.setPaths(paths);
        core.playlist->showListCount();
        if (withListFile)
            core.state.currentListPath = core.state.homeFolder + QStringLiteral("Rig.Npl");
    }

    // Makes entry row current and loads it as the program does.
    void load(int row)
    {
        core.state.currentSong = qint16(row);
        player.setFileName(core.playlist->showCurrentSong());
    }

    bool playing() const { return player.playState() != 0 && player.playState() != 6; }

    Transport &transport() { return *core.transport; }
    SongAdvance &advance() { return *core.advance; }
    AppState &state() { return core.state; }
};

using PlaybackRig = BasicPlaybackRig<>;
