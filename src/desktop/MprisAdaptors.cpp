/*
 * Passes D-Bus calls and property reads on to the Mpris object, which holds all the state and
 * makes the decisions. Mpris creates both adaptors in its constructor, before start registers it
 * with ExportAdaptors, which puts the adaptors' members on the bus rather than its own. Most
 * Player properties are read from a snapshot built afresh for each read, so they can be newer than
 * the last announced values.
 */
#include "desktop/MprisAdaptors.h"

#include "desktop/Mpris.h"
#include "platform/SongTypes.h"
#include "playlist/PlaylistExchange.h"

// As parent, mpris deletes the adaptor with itself, so m_mpris stays valid throughout the
// adaptor's life.
MprisRootAdaptor::MprisRootAdaptor(Mpris *mpris)
    : QDBusAbstractAdaptor(mpris)
    , m_mpris(mpris)
{
}

QString MprisRootAdaptor::Identity() const
{
    return QStringLiteral("Tarn Audio Player");
}

QString MprisRootAdaptor::DesktopEntry() const
{
    return QStringLiteral("tarn-player");
}

QStringList MprisRootAdaptor::SupportedUriSchemes() const
{
    return { QStringLiteral("file") };
}

QStringList MprisRootAdaptor::SupportedMimeTypes() const
{
    // What the desktop entry declares: the song types and the playlists read.
    return SongTypes::mimeTypes() + PlaylistExchange::mimeTypes();
}

void MprisRootAdaptor::Raise()
{
    m_mpris->Raise();
}

void MprisRootAdaptor::Quit()
{
    m_mpris->Quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(Mpris *mpris)
    : QDBusAbstractAdaptor(mpris)
    , m_mpris(mpris)
{
    // Relays the signal, since the bus sees the adaptor's signals and not those of Mpris.
    connect(mpris, &Mpris::Seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::PlaybackStatus() const
{
    return m_mpris->current().PlaybackStatus;
}

QString MprisPlayerAdaptor::LoopStatus() const
{
    return m_mpris->current().LoopStatus;
}

void MprisPlayerAdaptor::setLoopStatus(const QString &status)
{
    // A status that maps to a negative play mode changes nothing.
    m_mpris->setLoopStatus(status);
}

bool MprisPlayerAdaptor::Shuffle() const
{
    return m_mpris->current().Shuffle;
}

void MprisPlayerAdaptor::setShuffle(bool shuffle)
{
    m_mpris->setShuffle(shuffle);
}

double MprisPlayerAdaptor::Volume() const
{
    return m_mpris->Volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    m_mpris->setVolume(volume);
}

QVariantMap MprisPlayerAdaptor::Metadata() const
{
    return m_mpris->current().Metadata;
}

qlonglong MprisPlayerAdaptor::Position() const
{
    // In microseconds: 2.5 seconds into a song reads as 2500000, and 0 is given when no file is
    // loaded.
    return m_mpris->Position();
}

bool MprisPlayerAdaptor::CanGoNext() const
{
    return m_mpris->current().CanGoNext;
}

bool MprisPlayerAdaptor::CanGoPrevious() const
{
    return m_mpris->current().CanGoPrevious;
}

bool MprisPlayerAdaptor::CanPlay() const
{
    return m_mpris->current().CanPlay;
}

bool MprisPlayerAdaptor::CanPause() const
{
    return m_mpris->current().CanPause;
}

bool MprisPlayerAdaptor::CanSeek() const
{
    return m_mpris->current().CanSeek;
}

void MprisPlayerAdaptor::Next()
{
    m_mpris->Next();
}

void MprisPlayerAdaptor::Previous()
{
    m_mpris->Previous();
}

void MprisPlayerAdaptor::Pause()
{
    m_mpris->Pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_mpris->PlayPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_mpris->Stop();
}

void MprisPlayerAdaptor::Play()
{
    m_mpris->Play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    // Relative to the present position: at 10 seconds, -15000000 stops at 0, while a target past
    // the end goes to the next song.
    m_mpris->Seek(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    // The object path is unwrapped to text because Mpris compares it with the current song's id
    // and ignores a mismatch.
    m_mpris->SetPosition(TrackId.path(), Position);
}

void MprisPlayerAdaptor::OpenUri(const QString &Uri)
{
    m_mpris->OpenUri(Uri);
}
