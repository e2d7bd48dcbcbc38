#pragma once

#include <QString>

// Media files made at test time through GStreamer (nothing binary is committed). Each function
// writes into dir, names the file after what it holds, and reuses a file already made there, so a
// test program pays for each fixture once. Every function returns the file's full path, or ""
// when the file could not be made (a GStreamer element is missing).
namespace MediaFixtures {

// A folder that lives as long as the test program, for callers without a folder of their own.
QString folder();

// A quiet 440 Hz tone of the given length. ext is one of "wav", "mp3", "wma", "snd", "au", "flac",
// "ogg" (Vorbis), "oga" (FLAC in Ogg), "opus", "m4a", "aac" (ADTS), "aif", "aiff", "wv".
// Lengths are rounded to 10 ms; mp3, wma, m4a and aac add a few tens of ms of encoder padding
// or lose as much to it.
QString tone(const QString &dir, const QString &ext, double seconds = 2.0);
// The same tone at another sample rate (the name says the rate).
QString toneAtRate(const QString &dir, const QString &ext, double seconds, int rate);
// The tone encoded by the lame program, which writes an Info header with its LAME tag (the
// encoder's delay and padding); "" when lame is not installed.
QString lameMp3(const QString &dir, double seconds);

// A variable-bitrate mp3 with no Xing header to tell its length: a burst of noise, then silence,
// so that the bitrate of its first frames says nothing about the rest.
QString vbrMp3WithoutHeader(const QString &dir, double seconds);

// A type 0 MIDI file written byte by byte: four notes, midiSeconds() long.
QString midi(const QString &dir);
constexpr double midiSeconds()
{
    return 1.5;
}

// Random bytes under an .mp3 name: no decoder accepts it.
QString corrupt(const QString &dir);
// A valid wav header that promises 10 s of audio, followed by a few KB of random bytes.
QString wavWithGarbage(const QString &dir);
// A zero-byte .mp3.
QString empty(const QString &dir);

} // namespace MediaFixtures
