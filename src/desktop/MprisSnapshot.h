#pragma once

#include <QString>
#include <QVariantMap>

class Core;
struct SongTags;

// What the desktop's media controls see of the player at one moment: the properties of the
// Player interface that announce their changes. Position is not among them: it is read on
// request, so a playing song costs the bus nothing.
struct MprisSnapshot
{
    QString PlaybackStatus;
    QString LoopStatus;
    bool Shuffle = false;
    QVariantMap Metadata;
    bool CanGoNext = false;
    bool CanGoPrevious = false;
    bool CanPlay = false;
    bool CanPause = false;
    bool CanSeek = false;
    double Volume = 1.0;

    // tags: what the loaded song's tags say, when they have been read; its title (or the song
    // name when it has none), artists, album, track number and cover go into Metadata.
    static MprisSnapshot of(const Core &core, const SongTags *tags = nullptr);
    // The properties of after that differ from before, by name, with their new values.
    static QVariantMap changed(const MprisSnapshot &before, const MprisSnapshot &after);

    // The track id of a current song; NoTrack when nothing is loaded.
    static QString trackId(int curSong);
    static const char *const NoTrack;

    // Repeat One is Track, Once Through None, Repeat All and Random Play Playlist.
    static QString loopStatusFor(int playMode);
    static bool shuffleFor(int playMode) { return playMode == 3; }
    // The play mode that asking for a loop status, or for shuffle on or off, gives; -1 when
    // the present mode already shows that value (or the value is unknown).
    static int playModeForLoopStatus(const QString &status, int playMode);
    static int playModeForShuffle(bool shuffle, int playMode);

    // A file: URI of a path, its bytes percent-encoded as the file system has them.
    static QString fileUrl(const QString &path);
    // The path of a file: URI; "" when uri names no local file.
    static QString pathOfUrl(const QString &uri);
};
