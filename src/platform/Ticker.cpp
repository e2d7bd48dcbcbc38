#include "platform/Ticker.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <glib.h>

namespace {
struct TickSource
{
    GSource base;
    Ticker *owner;
};
} // namespace

// Neither prepare nor check: the source is ready by its ready time alone.
GSourceFuncs Ticker::s_funcs = { nullptr, nullptr, &Ticker::dispatch, nullptr, nullptr, nullptr };

int Ticker::dispatch(GSource *source, GSourceFunc, gpointer)
{
    reinterpret_cast<TickSource *>(source)->owner->fire();
    return G_SOURCE_CONTINUE;
}

namespace {
bool glibLoop()
{
    // Qt's GLib dispatchers (core and GUI) all derive from this one.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}
} // namespace

Ticker::Ticker(int intervalMs, Kind kind, QObject *parent)
    : QObject(parent)
    , m_intervalMs(intervalMs)
{
    if (kind == Kind::Automatic && glibLoop()) {
        m_source = g_source_new(&s_funcs, sizeof(TickSource));
        reinterpret_cast<TickSource *>(m_source)->owner = this;
        GMainContext *context = g_main_context_ref_thread_default();
        g_source_attach(m_source, context);
        g_main_context_unref(context);
    } else {
        m_timer = new QTimer(this);
        m_timer->setInterval(intervalMs);
        // A coarse timer would drift by a fifth of the interval and more.
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, &Ticker::fire);
    }
}

Ticker::~Ticker()
{
    if (m_source) {
        g_source_destroy(m_source);
        g_source_unref(m_source);
    }
}

void Ticker::start()
{
    startIn(m_intervalMs);
}

void Ticker::startIn(int ms)
{
    ms = qMax(0, ms);
    m_active = true;
    if (m_source) {
        m_restarted = true;
        g_source_set_ready_time(m_source, g_get_monotonic_time() + gint64(ms) * 1000);
    } else {
        m_restarted = true;
        m_timer->start(ms);
    }
}

void Ticker::stop()
{
    m_active = false;
    if (m_source)
        g_source_set_ready_time(m_source, -1);
    else
        m_timer->stop();
}

void Ticker::fire()
{
    // A nested event loop inside the tick does not tick again: sources do not recurse unless
    // told to.
    m_restarted = false;
    emit timeout();
    // A QTimer keeps its own rhythm at the interval; after startIn it is put back to it.
    if (m_active && !m_restarted && (m_source || m_timer->interval() != m_intervalMs))
        start();
}
