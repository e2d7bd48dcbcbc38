/*
 * Builds a value copy of what the player shows the desktop's media controls, and works out how two
 * such copies differ. of() reads the transport buttons, the media player, the play mode and the
 * playlist; two of its results go to changed(), which gives a map ready to announce. The other
 * functions translate between the player's terms and those of MPRIS: play modes to loop status and
 * shuffle, paths to file URIs, and back again. Nothing here changes the player: a requested mode
 * is returned as a number for the caller to apply.
 */
#include "desktop/MprisSnapshot.h"

#include "platform/MediaPlayer.h"
#include "platform/PathCodec.h"
#include "platform/TagReader.h"
#include "playback/Transport.h"
#include "playlist/Playlist.h"
#include "session/Core.h"

#include <QDBusObjectPath>
#include <QUrl>
#include <cmath>

const char *const MprisSnapshot::NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

namespace {
// Rounds to the nearest microsecond rather than cutting off: 0.0000016 seconds gives 2, not 1.
qlonglong microseconds(double seconds)
{
    return qlonglong(std::llround(seconds * 1e6));
}
} // namespace

MprisSnapshot MprisSnapshot::of(const Core &core, const SongTags *tags)
{
    MprisSnapshot s;
    const Transport &t = *core.transport;
    const MediaPlayer &player = core.player;
    const QString file = player.fileName();
    const bool loaded = !file.isEmpty();
    // Stays 0 with nothing loaded, which also keeps CanSeek false.
    const double duration = loaded ? player.duration() : 0;

    // The file is tested before the buttons, so Play pressed with no file still reads as Stopped.
    // Winding either way counts as Paused, unless Play is pressed too, as that is tested first.
    if (!loaded)
        s.PlaybackStatus = QStringLiteral("Stopped");
    else if (t.pressed(Transport::PlayButton))
        s.PlaybackStatus = QStringLiteral("Playing");
    else if (t.pressed(Transport::PauseButton) || t.pressed(Transport::Rewind)
        || t.pressed(Transport::FastForward))
        s.PlaybackStatus = QStringLiteral("Paused");
    else
        s.PlaybackStatus = QStringLiteral("Stopped");

    s.LoopStatus = loopStatusFor(int(core.state.playMode));
    s.Shuffle = shuffleFor(int(core.state.playMode));

    if (loaded) {
        s.Metadata.insert(QStringLiteral("mpris:trackid"),
            QVariant::fromValue(QDBusObjectPath(trackId(core.state.currentSong))));
        if (duration > 0)
            s.Metadata.insert(QStringLiteral("mpris:length"), microseconds(duration));
        s.Metadata.insert(QStringLiteral("xesam:url"), fileUrl(file));
        // tags may be null or hold an empty title; in both cases the name made from the file is
        // used.
        const QString title = tags && !tags->title.isEmpty() ? tags->title : Playlist::songName(file);
        s.Metadata.insert(QStringLiteral("xesam:title"), title);
        if (tags && !tags->artists.isEmpty())
            s.Metadata.insert(QStringLiteral("xesam:artist"), tags->artists);
        if (tags && !tags->album.isEmpty())
            s.Metadata.insert(QStringLiteral("xesam:album"), tags->album);
        if (tags && tags->trackNumber > 0)
            s.Metadata.insert(QStringLiteral("xesam:trackNumber"), tags->trackNumber);
        if (tags && !tags->artPath.isEmpty())
            s.Metadata.insert(QStringLiteral("mpris:artUrl"), fileUrl(tags->artPath));
    } else {
        s.Metadata.insert(
            QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QLatin1String(NoTrack))));
    }

    // Next and previous depend on the playlist having entries, whether or not a song is loaded.
    const bool entries = core.model.count() > 0;
    s.CanGoNext = entries;
    s.CanGoPrevious = entries;
    s.CanPlay = loaded;
    s.CanPause = loaded;
    s.CanSeek = duration > 0;
    s.Volume = player.volume();
    return s;
}

QVariantMap MprisSnapshot::changed(const MprisSnapshot &before, const MprisSnapshot &after)
{
    QVariantMap m;
    auto put = [&m](const char *name, const auto &a, const auto &b) {
        if (a != b)
            m.insert(QLatin1String(name), QVariant::fromValue(b));
    };
    put("PlaybackStatus", before.PlaybackStatus, after.PlaybackStatus);
    put("LoopStatus", before.LoopStatus, after.LoopStatus);
    put("Shuffle", before.Shuffle, after.Shuffle);
    // Metadata is compared and handed over as one value: a new album alone puts the whole map into
    // the result.
    put("Metadata", before.Metadata, after.Metadata);
    put("CanGoNext", before.CanGoNext, after.CanGoNext);
    put("CanGoPrevious", before.CanGoPrevious, after.CanGoPrevious);
    put("CanPlay", before.CanPlay, after.CanPlay);
    put("CanPause", before.CanPause, after.CanPause);
    put("CanSeek", before.CanSeek, after.CanSeek);
    put("Volume", before.Volume, after.Volume);
    return m;
}

QString MprisSnapshot::trackId(int curSong)
{
    // A D-Bus object path may not contain a minus sign, so a negative number becomes 0.
    return QStringLiteral("/org/tarnplayer/track/") + QString::number(qMax(0, curSong));
}

QString MprisSnapshot::loopStatusFor(int playMode)
{
    switch (playMode) {
    case 1:
        return QStringLiteral("Track");
    case 2:
        return QStringLiteral("None");
    default:
        return QStringLiteral("Playlist");
    }
}

int MprisSnapshot::playModeForLoopStatus(const QString &status, int playMode)
{
    // Has to come first: mode 3 already shows Playlist, so asking for Playlist there gives -1 and
    // leaves shuffle on, where the last comparison would give 0.
    if (status == loopStatusFor(playMode))
        return -1;
    if (status == QLatin1String("Track"))
        return 1;
    if (status == QLatin1String("None"))
        return 2;
    if (status == QLatin1String("Playlist"))
        return 0;
    return -1;
}

int MprisSnapshot::playModeForShuffle(bool shuffle, int playMode)
{
    // Turning shuffle off in mode 1 gives -1, so the repeat of one track is kept; only from mode 3
    // does off give 0.
    if (shuffle == shuffleFor(playMode))
        return -1;
    // Random Play ends in Repeat All: both go on for ever.
    return shuffle ? 3 : 0;
}

QString MprisSnapshot::fileUrl(const QString &path)
{
    return QStringLiteral("file://")
        + QString::fromLatin1(PathCodec::encodePath(path).toPercentEncoding("/"));
}

QString MprisSnapshot::pathOfUrl(const QString &uri)
{
    const QLatin1String scheme("file://");
    if (!uri.startsWith(scheme, Qt::CaseInsensitive))
        return {};
    QString rest = uri.mid(scheme.size());
    // "file://localhost/x" names the same file as "file:///x".
    if (rest.startsWith(QLatin1String("localhost/")))
        rest = rest.mid(9);
    if (!rest.startsWith(QLatin1Char('/')))
        return {};
    // The percent codes become bytes before the path is decoded, since one character can take
    // several codes, as %C3%A9 does in UTF-8.
    return PathCodec::decodePath(QByteArray::fromPercentEncoding(rest.toUtf8()));
}
