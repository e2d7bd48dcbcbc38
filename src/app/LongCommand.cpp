/*
 * Keeps one place for a long command and a queue of requests that wait for it. begin() takes the
 * place, requestStop() calls the command's stop function, and end() frees the place and posts
 * serve() to the event loop. serve() then runs the queue until it is empty or a request begins a
 * command of its own.
 */
#include "app/LongCommand.h"

#include "app/AppState.h"
#include "app/UiHooks.h"
#include "platform/Dialogs.h"

#include <QMetaObject>

LongCommand::LongCommand(AppState &state, UiHooks &ui, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_ui(ui)
{
}

LongCommand::~LongCommand() = default;

void LongCommand::stripWindow()
{
    // A second strip would save the already hidden menus as the state to put back.
    if (m_stripped)
        return;
    m_menus = m_ui.menuVisibility();
    m_ui.setMenuVisibility(QList<bool>(m_menus.size(), false));
    m_ui.showFrames(false);
    m_stripped = true;
}

void LongCommand::restoreWindow()
{
    if (!m_stripped)
        return;
    m_stripped = false;
    m_ui.setMenuVisibility(m_menus);
    m_ui.showFrames(true);
}

bool LongCommand::begin(std::function<void()> onStop, Holds holds)
{
    if (m_running)
        return false;
    m_running = true;
    ++m_ticket;
    m_stopRequested = false;
    m_onStop = std::move(onStop);
    m_heldPlayer = holds == Holds::ListAndPlayer;
    if (m_heldPlayer) {
        m_state.notBusy = false;
        emit holdsPlayer();
    }
    return true;
}

void LongCommand::end()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_ticket;
    m_stopRequested = false;
    m_onStop = nullptr;
    if (m_heldPlayer)
        m_state.notBusy = true;
    m_heldPlayer = false;
    // The command's fields are reset before this signal, so a directly connected slot may already
    // call begin(); serve() then finds m_running set and leaves the queue for the next end().
    emit ended();
    // Served once the command's own call has returned: a request must not find the command's
    // caller half way through its last step.
    if (!m_waiting.empty() && !m_servePosted) {
        m_servePosted = true;
        QMetaObject::invokeMethod(this, &LongCommand::serve, Qt::QueuedConnection);
    }
}

void LongCommand::requestStop()
{
    if (!m_running || m_stopRequested)
        return;
    m_stopRequested = true;
    // A copy: the stop function ends the command, and end() forgets it.
    const std::function<void()> stop = m_onStop;
    if (stop)
        stop();
}

void LongCommand::whenFree(std::function<void()> request)
{
    if (!request)
        return;
    if (!m_running && m_waiting.empty()) {
        request();
        return;
    }
    m_waiting.push_back(std::move(request));
    // While serve() is looping no call is posted, because its loop reaches the new request by
    // itself.
    if (!m_running && !m_servePosted && !m_serving) {
        m_servePosted = true;
        QMetaObject::invokeMethod(this, &LongCommand::serve, Qt::QueuedConnection);
    }
}

void LongCommand::serveWaiting()
{
    serve();
}

void LongCommand::serve()
{
    m_servePosted = false;
    // A request that runs an event loop can let a posted call in here; returning leaves the rest
    // to the outer loop and keeps the order.
    if (m_serving)
        return;
    m_serving = true;
    while (!m_running && !m_waiting.empty()) {
        // Taken out of the queue before it runs, since the request may itself call whenFree() and
        // change the queue.
        const std::function<void()> request = std::move(m_waiting.front());
        m_waiting.pop_front();
        request();
    }
    m_serving = false;
}

QString LongCommand::busyMessage()
{
    return QStringLiteral("Another command is still working on the list.\r\nTry again when it has ended.");
}

bool LongCommand::refuse(Dialogs &dialogs) const
{
    if (!m_running)
        return false;
    dialogs.message(busyMessage(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Information);
    return true;
}
