#pragma once

#include "desktop/PathChecker.h"
#include "playlist/OpenRequest.h"

#include <QElapsedTimer>

#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

class Core;
class Mpris;
class SingleInstance;

// The program's part in the desktop session: files from its own command line and from later
// starts, and the media controls on the session bus. It acts once start-up has ended.
class DesktopSession : public QObject
{
    Q_OBJECT
public:
    // request: what the program's own command line asks.
    DesktopSession(Core &core, SingleInstance &instance, OpenRequest request, QObject *parent = nullptr);
    ~DesktopSession() override;

    // Claims the running program's place, or hands request to the one that runs. An exit code
    // when this process is to end at once.
    static std::optional<int> handOver(SingleInstance &instance, const OpenRequest &request);

    // Start-up has ended: the media controls go on the bus (where there is one), the program's
    // own files are added, then what later starts asked meanwhile.
    void startUpEnded();
    // Adds a request's songs as the browser adds them and plays the first one added. What
    // could not be added is said in one message, shortly after, with what other requests that
    // came with it could not add.
    void open(const OpenRequest &request);
    // Shows the main window, as the notification area's Restore does.
    void raise();

    Mpris *mpris() const { return m_mpris.get(); }

private:
    void receive(const QByteArray &bytes);
    void drain();
    void startMpris();
    void reportRefused();

    Core &m_core;
    OpenRequest m_own;
    std::deque<OpenRequest> m_queue;
    bool m_started = false;
    bool m_draining = false;
    // A turn is booked with the long command that runs.
    bool m_waitingForCommand = false;
    // Looks again at the queue while start-up runs.
    QTimer m_retry;
    std::unique_ptr<Mpris> m_mpris;
    // The desktop's open requests, looked at in order.
    PathChecker m_checker;
    // Refusals not yet said: the first few names and how many.
    QStringList m_refused;
    int m_refusedCount = 0;
    QElapsedTimer m_firstRefusal;
    QTimer m_report;
};
