#pragma once

#include "platform/GstMediaPlayer.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "session/Core.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QTemporaryDir>

// A whole Core over a fresh temporary home: scripted message boxes, a fake clock, the real
// GStreamer player into the fake sink and a real settings file.
struct CoreFixture
{
    QTemporaryDir dir;
    // The program makes its home folder at start-up; so does every fixture.
    bool homeMade = QDir().mkpath(dir.path() + QStringLiteral("/home"));
    ScriptedDialogs dialogs;
    FakeClock clock;
    LcgRandom random;
    GstMediaPlayer player;
    SettingsStore settings { dir.path() + QStringLiteral("/config/TarnPlayer.ini") };
    Core core { { dialogs, clock, random, player, settings }, dir.path() + QStringLiteral("/home/") };

    QString home() const { return core.state.homeFolder; }
};
