#pragma once

#include "platform/LevellingMode.h"

#include <QString>

class AppSettings;
class MediaPlayer;
struct AppState;
class DisplayState;

// The loudness levelling the user chose under Misc, kept in the settings from run to run.
namespace LevellingSetting {

// The setting's texts: exactly "Off", "Track" or "Album"; anything else reads as Off.
LevellingMode modeFromText(const QString &text);
QString modeText(LevellingMode mode);
// The fallback gain's text in dB, held to its range; 0 when it is missing or no number.
double fallbackFromText(const QString &text);

// Gives the player and the shared state the levelling the settings hold.
void restore(AppState &state, AppSettings &settings, MediaPlayer &player);
// The user's choice: the playing song changes level at once, and the settings keep it.
void choose(AppState &state, AppSettings &settings, MediaPlayer &player, DisplayState &display,
    LevellingMode mode);

} // namespace LevellingSetting
