/*
 * Listens to the X server's property events for one window and turns changes of two properties
 * into Qt signals. The constructor looks up the property atoms and installs the filter on the
 * application; without an X connection it does neither, and m_installed stays false. The filter
 * compares each event with the window and the atoms, and lets every event go on to Qt.
 */
#include "window/FrameWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>

namespace {
quint32 atom(xcb_connection_t *connection, const char *name)
{
    // The 0 asks the server to create the atom if it does not exist yet, so a window manager
    // started later uses the same number.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return 0;
    const quint32 value = reply->atom;
    // xcb replies are allocated with malloc and belong to the caller.
    std::free(reply);
    return value;
}
} // namespace
#endif

FrameWatch::FrameWatch(QWidget &window)
    : QObject(&window)
    , m_window(&window)
{
#if QT_CONFIG(xcb)
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_frameExtents = atom(x11->connection(), "_NET_FRAME_EXTENTS");
    m_state = atom(x11->connection(), "_NET_WM_STATE");
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_installed = true;
#endif
}

FrameWatch::~FrameWatch()
{
    // The application object may already be gone when this runs at exit.
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FrameWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
#if QT_CONFIG(xcb)
    // The type has to be checked before the cast, since what message points to depends on the
    // platform plugin.
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client; masking it off lets those match too.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
    // internalWinId() does not create a native window as winId() would; it gives 0 until there is
    // one, which matches no event.
    if (property->window != m_window->internalWinId())
        return false;
    // Queued: Qt reads the event after this filter, and the receivers look at what it read.
    if (property->atom == m_frameExtents)
        QMetaObject::invokeMethod(this, &FrameWatch::frameChanged, Qt::QueuedConnection);
    else if (property->atom == m_state)
        QMetaObject::invokeMethod(this, &FrameWatch::stateChanged, Qt::QueuedConnection);
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    // False leaves the event to Qt, which must read the property itself before the queued signals
    // arrive.
    return false;
}
