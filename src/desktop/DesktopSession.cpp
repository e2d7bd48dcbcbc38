#include "desktop/DesktopSession.h"

#include "app/LongCommand.h"
#include "desktop/Mpris.h"
#include "desktop/PlayerVolume.h"
#include "desktop/SingleInstance.h"
#include "platform/Dialogs.h"
#include "playback/Transport.h"
#include "playlist/Playlist.h"
#include "session/Core.h"
#include "tools/AddRemove.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <cstdio>
#include <memory>
#include <utility>

namespace {
constexpr int RetryMs = 500;
// Refusals that come within this of one another are said in one message...
constexpr int ReportMs = 300;
// ...for at most this long after the first, requests still being looked at included.
constexpr int GatherMs = 3000;
constexpr const char *BusConnectionName = "tarn-session";

// The session bus, when the session has one. Without an address given, only the user's bus
// socket counts: asking the library would start a bus of its own for us.
std::optional<QDBusConnection> sessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QDBusConnection::sessionBus();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (runtime.isEmpty() || !QFileInfo::exists(socket))
        return std::nullopt;
    return QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + socket, QLatin1String(BusConnectionName));
}
} // namespace

DesktopSession::DesktopSession(Core &core, SingleInstance &instance, OpenRequest request, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_own(std::move(request))
{
    // Lets the desktop match our windows with the desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarn-player"));
    // Before start-up loads the first song, so that it never sounds louder than it was left.
    PlayerVolume::restore(m_core);
    connect(&instance, &SingleInstance::received, this, &DesktopSession::receive);
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &DesktopSession::drain);
    connect(&m_checker, &PathChecker::checked, this, [this](const OpenRequest &r) {
        m_queue.push_back(r);
        drain();
    });
    m_report.setSingleShot(true);
    m_report.setInterval(ReportMs);
    connect(&m_report, &QTimer::timeout, this, &DesktopSession::reportRefused);
}

DesktopSession::~DesktopSession() = default;

std::optional<int> DesktopSession::handOver(SingleInstance &instance, const OpenRequest &request)
{
    switch (instance.claim(request.fittedTo(SingleInstance::MaxRequest).toBytes())) {
    case SingleInstance::Outcome::First:
        return std::nullopt;
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::NoAnswer:
        // Said once, and nothing touched: the files belong to the one that runs.
        std::fprintf(stderr,
            "tarn-player: Tarn Audio Player already runs on these files but cannot be reached; "
            "this start ends without changing anything\n");
        return 1;
    case SingleInstance::Outcome::Refused:
        std::fprintf(stderr, "tarn-player: %s Not started.\n", qPrintable(instance.problem()));
        return 1;
    }
    return 1;
}

void DesktopSession::startUpEnded()
{
    if (m_started)
        return;
    m_started = true;
    startMpris();
    m_own.raise = false; // start-up has shown or hidden the window as asked
    m_queue.push_front(std::move(m_own));
    drain();
}

void DesktopSession::startMpris()
{
    const std::optional<QDBusConnection> bus = sessionBus();
    if (!bus || !bus->isConnected())
        return; // no session bus: the program runs without the desktop's media controls
    m_mpris = std::make_unique<Mpris>(m_core, *bus);
    // Looking at the paths may wait on a file system that does not answer (a stalled network
    // share): that happens off this thread, one request after another, and each joins the queue
    // in its turn.
    connect(m_mpris.get(), &Mpris::openRequested, &m_checker, &PathChecker::add);
    if (!m_mpris->start())
        m_mpris.reset();
}

void DesktopSession::receive(const QByteArray &bytes)
{
    std::optional<OpenRequest> r = OpenRequest::fromBytes(bytes);
    if (!r)
        return;
    m_queue.push_back(std::move(*r));
    drain();
}

void DesktopSession::drain()
{
    if (!m_started || m_draining)
        return;
    m_draining = true;
    while (!m_queue.empty()) {
        // The list is not ours to change while a long command works on it: what came waits for
        // the command's end, in order.
        if (m_core.longCommand->running()) {
            if (!m_waitingForCommand) {
                m_waitingForCommand = true;
                m_core.longCommand->whenFree([this] {
                    m_waitingForCommand = false;
                    drain();
                });
            }
            break;
        }
        if (m_core.state.startingUp) {
            m_retry.start();
            break;
        }
        const OpenRequest r = std::move(m_queue.front());
        m_queue.pop_front();
        if (r.raise) {
            // A Wayland compositor brings a window to the front only with the leave the desktop
            // gave the start that asked; Qt's Wayland client takes it from there (and clears it).
            if (!r.activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
                qputenv("XDG_ACTIVATION_TOKEN", r.activationToken);
            raise();
        }
        open(r);
    }
    m_draining = false;
}

void DesktopSession::raise()
{
    m_core.ui.restoreWindows();
}

void DesktopSession::open(const OpenRequest &request)
{
    if (!request.songs.isEmpty()) {
        const int first = m_core.playlist->count();
        if (m_core.addRemove->addSongs(request.songs) > 0) {
            // As a double click on the entry plays it.
            m_core.playlist->setCurrent(first);
            m_core.transport->playCurrentEntry();
        }
    }
    if (!request.refused.isEmpty() || request.moreRefused > 0) {
        // Said once for what comes together: the songs of later requests are not held up by
        // one message box after another.
        if (m_refusedCount == 0)
            m_firstRefusal.start();
        m_refusedCount += int(request.refused.size()) + request.moreRefused;
        for (const QString &name : request.refused) {
            if (m_refused.size() < OpenRequest::MessageNames)
                m_refused.append(name);
        }
        // Said once refusals stop coming for a moment, or a while after the first.
        if (!m_report.isActive() || m_firstRefusal.elapsed() < GatherMs)
            m_report.start();
    }
}

void DesktopSession::reportRefused()
{
    if (m_refusedCount == 0)
        return;
    // Requests still on their way come into the same message, unless they keep coming.
    if ((!m_checker.idle() || !m_queue.empty()) && m_firstRefusal.elapsed() < GatherMs) {
        m_report.start();
        return;
    }
    const QStringList names = std::exchange(m_refused, {});
    const int count = std::exchange(m_refusedCount, 0);
    m_core.dialogs.message(
        OpenRequest::refusedMessage(names, count), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}
