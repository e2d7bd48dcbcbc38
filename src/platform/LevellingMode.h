#pragma once

// How the player evens out the loudness of songs from their gain tags: not at all, by each
// song's own gain, or by its album's gain (the song's own where it has no album gain).
enum class LevellingMode { Off, Track, Album };
