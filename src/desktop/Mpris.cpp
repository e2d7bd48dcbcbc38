#include "desktop/Mpris.h"

#include "desktop/MprisAdaptors.h"
#include "desktop/PlayerVolume.h"
#include "platform/MediaPlayer.h"
#include "playback/MediaControls.h"
#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "session/Core.h"
#include "session/Shutdown.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace {
// RequestName: fail at once rather than wait in line for a name another program holds.
constexpr uint DoNotQueue = 4;
constexpr uint PrimaryOwner = 1;
constexpr uint AlreadyOwner = 4;
} // namespace

Mpris::Mpris(Core &core, QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_connection(std::move(connection))
    , m_tagReader(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
          + QStringLiteral("/TarnPlayer/covers"))
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    m_announceTimer.setSingleShot(true);
    connect(&m_announceTimer, &QTimer::timeout, this, &Mpris::announce);
    connect(&m_tagReader, &TagReader::tagsRead, this, [this](const QString &path, const SongTags &tags) {
        if (path != m_core.player.fileName())
            return; // a song loaded before the present one
        m_tagsPath = path;
        m_tags = tags;
        scheduleAnnounce();
    });
}

Mpris::~Mpris()
{
    if (m_registered)
        m_connection.unregisterObject(QLatin1String(ObjectPath));
    if (!m_busName.isEmpty())
        m_connection.unregisterService(m_busName);
}

bool Mpris::start()
{
    if (m_registered)
        return true;
    if (!m_connection.isConnected()
        || !m_connection.registerObject(QLatin1String(ObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    m_registered = true;
    m_announced = current();

    // What can change a property. The position field, which changes on every tick, is not
    // among them: the duration field changes only when a song's length becomes known.
    connect(m_core.transport.get(), &Transport::buttonChanged, this, &Mpris::scheduleAnnounce);
    connect(&m_core.player, &MediaPlayer::newStream, this, [this] {
        // The same song loaded again (Repeat One) starts over without a change of track.
        if (m_announced.Metadata == current().Metadata)
            emit Seeked(0);
        readTags();
        scheduleAnnounce();
    });
    connect(&m_core.display, &DisplayState::listCountChanged, this, &Mpris::scheduleAnnounce);
    connect(&m_core.display, &DisplayState::songLineChanged, this, &Mpris::scheduleAnnounce);
    connect(&m_core.display, &DisplayState::durationChanged, this, &Mpris::scheduleAnnounce);
    connect(&m_core.display, &DisplayState::checksChanged, this, &Mpris::scheduleAnnounce);

    readTags();
    requestName(QLatin1String(ServiceName), false);
    return true;
}

MprisSnapshot Mpris::current() const
{
    const bool tagsRead = !m_tagsPath.isEmpty() && m_tagsPath == m_core.player.fileName();
    return MprisSnapshot::of(m_core, tagsRead ? &m_tags : nullptr);
}

void Mpris::readTags()
{
    const QString file = m_core.player.fileName();
    if (!file.isEmpty() && file != m_tagsPath)
        m_tagReader.request(file);
}

double Mpris::Volume() const
{
    return m_core.player.volume();
}

void Mpris::setVolume(double volume)
{
    if (PlayerVolume::set(m_core, volume))
        scheduleAnnounce();
}

void Mpris::requestName(const QString &name, bool last)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("RequestName"));
    call << name << DoNotQueue;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name, last] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        const bool owned
            = reply.isValid() && (reply.value() == PrimaryOwner || reply.value() == AlreadyOwner);
        if (owned) {
            m_busName = name;
            emit busNameSettled(name);
        } else if (!last && reply.isValid()) {
            // Another program on this bus has the name: the protocol's way to be a second one.
            requestName(
                name + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid()),
                true);
        } else {
            emit busNameSettled(QString());
        }
    });
}

void Mpris::scheduleAnnounce()
{
    if (m_announceTimer.isActive())
        return;
    // At once after a quiet spell; otherwise one screen refresh after the last announcement.
    constexpr qint64 RefreshMs = 16;
    const qint64 since = m_sinceAnnounce.isValid() ? m_sinceAnnounce.elapsed() : RefreshMs;
    m_announceTimer.start(int(std::max<qint64>(0, RefreshMs - since)));
}

void Mpris::announce()
{
    m_sinceAnnounce.start();
    const MprisSnapshot now = current();
    const QVariantMap changed = MprisSnapshot::changed(m_announced, now);
    m_announced = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(ObjectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << QLatin1String(PlayerInterface) << changed << QStringList();
    m_connection.send(signal);
}

void Mpris::Raise()
{
    m_core.ui.restoreWindows();
}

void Mpris::Quit()
{
    // After the answer has gone out: the orderly end does not come back.
    QTimer::singleShot(0, this, [this] { m_core.shutdown->saveAndEnd(); });
}

void Mpris::Play()
{
    MediaControls::play(*m_core.transport);
}

void Mpris::Pause()
{
    MediaControls::pause(*m_core.transport);
}

void Mpris::PlayPause()
{
    MediaControls::playPause(*m_core.transport);
}

void Mpris::Stop()
{
    MediaControls::stop(*m_core.transport);
}

void Mpris::Next()
{
    MediaControls::next(*m_core.advance);
}

void Mpris::Previous()
{
    MediaControls::previous(*m_core.advance);
}

qlonglong Mpris::Position() const
{
    if (m_core.player.fileName().isEmpty())
        return 0;
    return qlonglong(std::llround(m_core.player.currentPosition() * 1e6));
}

void Mpris::Seek(qlonglong offsetUs)
{
    MediaPlayer &player = m_core.player;
    const double duration = player.fileName().isEmpty() ? 0 : player.duration();
    // A media search or a length check holds the player still meanwhile.
    if (duration <= 0 || !m_core.state.notBusy)
        return;
    double p = player.currentPosition() + double(offsetUs) / 1e6;
    if (p > duration) {
        // Past the end is the next song, as the end of the song would be.
        Next();
        return;
    }
    player.setCurrentPosition(qMax(0.0, p));
    // A seek is the user's: the state file holds it at once, as after the winding buttons.
    m_core.advance->stateChanged();
    emit Seeked(Position());
}

void Mpris::SetPosition(const QString &trackId, qlonglong positionUs)
{
    MediaPlayer &player = m_core.player;
    const double duration = player.fileName().isEmpty() ? 0 : player.duration();
    if (duration <= 0 || !m_core.state.notBusy || positionUs < 0 || double(positionUs) / 1e6 > duration)
        return;
    // A request meant for the song before a change is stale.
    if (trackId != MprisSnapshot::trackId(m_core.state.currentSong))
        return;
    player.setCurrentPosition(double(positionUs) / 1e6);
    m_core.advance->stateChanged();
    emit Seeked(Position());
}

void Mpris::OpenUri(const QString &uri)
{
    const QString path = MprisSnapshot::pathOfUrl(uri);
    emit openRequested({ path.isEmpty() ? uri : path });
}

void Mpris::setPlayMode(int mode)
{
    if (mode < 0)
        return;
    // As the Play Mode menu does; the settings take it at the next song change.
    m_core.advance->choosePlayModeItem(mode);
}

void Mpris::setLoopStatus(const QString &status)
{
    setPlayMode(MprisSnapshot::playModeForLoopStatus(status, int(m_core.state.playMode)));
}

void Mpris::setShuffle(bool shuffle)
{
    setPlayMode(MprisSnapshot::playModeForShuffle(shuffle, int(m_core.state.playMode)));
}
