#pragma once

// Every section and key of the settings store, with its default on reading. No key is spelled
// anywhere else.
namespace Keys {

struct Key
{
    const char *section;
    const char *key;
    const char *defaultText;
};

constexpr Key List { "List", "List", "" }; // currentListPath
constexpr Key ListIndex { "List", "Index", "" }; // written by the length check, never read
constexpr Key PMode { "Mode", "PMode", "0" }; // PlayMode
constexpr Key IMode { "Mode", "IMode", "False" }; // introductionMode
constexpr Key DefaultPlay { "Default", "Play", "0" }; // defaultPlay
constexpr Key Dir { "Dir", "Dir", "" }; // browser folder; empty means the user's home folder
constexpr Key Close { "Close", "Close", "True" }; // "True" after an orderly exit
constexpr Key UpdateAuto { "Update", "Auto", "True" };
// Base address of the folder holding the update documents; none by default, so nothing is asked.
constexpr Key UpdateUrl { "Update", "Url", "" };
constexpr Key ErrorsLoading { "Errors", "Loading", "" }; // written around loading a playlist, never read
// The player's loudness from 0 to 1, as the desktop's media controls set it last.
constexpr Key Volume { "Sound", "Volume", "1" };
// Loudness levelling by the songs' gain tags: "Off", "Track" or "Album" (anything else is Off),
// and the gain in dB for songs without tags, held to -20..+10.
constexpr Key ReplayGainMode { "ReplayGain", "Mode", "Off" };
constexpr Key ReplayGainFallback { "ReplayGain", "FallbackGain", "0" };
constexpr const char *LastSection = "Last"; // keys "0" to "4", recent lists, default ""

constexpr const char *True = "True";
constexpr const char *False = "False";

} // namespace Keys
