#include "window/PlayingSongFollower.h"

#include "platform/Clock.h"
#include "session/Core.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>

PlayingSongFollower::PlayingSongFollower(Core &core, QAbstractItemView *view)
    : QObject(view)
    , m_core(core)
    , m_view(view)
{
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // Triggered by the user's hand alone (arrows, page clicks, the handle, the wheel over the
    // bar): the program's own scrolling sets the value without an action.
    for (QScrollBar *bar : { view->verticalScrollBar(), view->horizontalScrollBar() })
        connect(bar, &QAbstractSlider::actionTriggered, this, &PlayingSongFollower::used);
    m_core.ui.showPlayingSong = [this](int row) { songChanged(row); };
}

PlayingSongFollower::~PlayingSongFollower()
{
    m_core.ui.showPlayingSong = nullptr;
}

void PlayingSongFollower::songChanged(int row)
{
    const QModelIndex index = m_view->model()->index(row, 0);
    if (!index.isValid() || m_use.holds(m_core.clock.secondsSinceMidnight()))
        return;
    // In sight from top to bottom already: the view stays, and nothing is drawn anew.
    const QRect place = m_view->visualRect(index);
    const QRect sight = m_view->viewport()->rect();
    if (place.isValid() && place.top() >= sight.top() && place.bottom() <= sight.bottom())
        return;
    m_view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void PlayingSongFollower::used()
{
    m_use.used(m_core.clock.secondsSinceMidnight());
}

bool PlayingSongFollower::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == m_view)
            used();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (watched == m_view->viewport())
            used();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
