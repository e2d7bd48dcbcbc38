#include "window/MainLayout.h"

#include "window/LayoutRules.h"
#include "window/MainFrm.h"

#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <algorithm>
#include <cmath>

MainLayout::MainLayout(MainFrm &window)
    : QObject(&window)
    , m_window(window)
{
    m_hold.setSingleShot(true);
    m_hold.setInterval(0);
    connect(&m_hold, &QTimer::timeout, this, &MainLayout::holdWithinScreen);
    m_window.installEventFilter(this);
    // The controls follow the client area, which the main window's layout sizes after the
    // window's own resize event.
    if (QWidget *central = m_window.centralWidget())
        central->installEventFilter(this);
    SizeEles();
}

double MainLayout::twipsPerPixel() const
{
    const double dpi = m_window.logicalDpiX();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

int MainLayout::toPx(double twips) const
{
    return int(std::lround(twips / twipsPerPixel()));
}

QRect MainLayout::workArea() const
{
    const QScreen *screen = m_window.screen();
    if (!screen)
        return QRect();
    return LayoutRules::workArea(screen->geometry(), screen->availableGeometry(), twipsPerPixel());
}

void MainLayout::setOuterGeometry(const QRect &outer)
{
    // Qt places a window by its outer corner but sizes it by its client area.
    const QRect frame = m_window.frameGeometry();
    const QRect client = m_window.geometry();
    const int extraWidth = frame.width() - client.width();
    const int extraHeight = frame.height() - client.height();
    if (outer.size() != frame.size())
        m_window.resize(outer.width() - extraWidth, outer.height() - extraHeight);
    if (outer.topLeft() != frame.topLeft())
        m_window.move(outer.topLeft());
}

void MainLayout::MaxMe()
{
    if (m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        m_window.setWindowState(m_window.windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    const QRect area = workArea();
    if (area.isValid())
        setOuterGeometry(area);
    Form_Resize();
}

void MainLayout::moveToTopLeft()
{
    const QRect area = workArea();
    if (area.isValid())
        m_window.move(area.topLeft());
}

void MainLayout::holdWithinScreen()
{
    if (!m_window.isVisible() || m_window.windowState() != Qt::WindowNoState)
        return;
    const QRect area = workArea();
    if (!area.isValid())
        return;
    const QRect outer = m_window.frameGeometry();
    const QRect held = LayoutRules::holdWithinScreen(outer, area);
    if (held != outer)
        setOuterGeometry(held);
}

void MainLayout::Form_Resize()
{
    const Qt::WindowStates state = m_window.windowState();
    if (state & Qt::WindowMinimized)
        return;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // Changing the state from inside its own change confuses some window managers.
        QTimer::singleShot(0, this, &MainLayout::MaxMe);
        return;
    }
    const double tpp = twipsPerPixel();
    const QRect frame = m_window.frameGeometry();
    const int clientWidth = int(std::lround(m_window.width() * tpp));
    const QSize snapped = LayoutRules::minimumSnap(
        int(std::lround(frame.width() * tpp)), clientWidth, int(std::lround(frame.height() * tpp)));
    const QSize outer(toPx(snapped.width()), toPx(snapped.height()));
    if (outer.width() > frame.width() || outer.height() > frame.height())
        m_window.resize(m_window.width() + std::max(0, outer.width() - frame.width()),
            m_window.height() + std::max(0, outer.height() - frame.height()));
}

void MainLayout::SizeEles()
{
    const QWidget *central = m_window.centralWidget();
    if (!central)
        return;
    const double tpp = twipsPerPixel();
    // The rules count the height from the window's outer edge; ours is measured from the client
    // area, so the controls fill it whatever the window manager's frame takes.
    const int height = int(std::lround(central->height() * tpp)) + LayoutRules::NonClientHeight;
    const int clientWidth = int(std::lround(central->width() * tpp));
    const LayoutRules::Elements e = LayoutRules::SizeEles(height, clientWidth);
    const auto px = [this](const LayoutRules::Place &p) {
        return QRect(toPx(p.left), toPx(p.top), toPx(p.width), toPx(p.height));
    };
    m_window.Frame1->setGeometry(px(e.Frame1));
    m_window.Frame2->setGeometry(px(e.Frame2));
    m_window.List1->setGeometry(px(e.List1));
    m_window.Dir1->setGeometry(wholeRows(m_window.Dir1, px(e.Dir1)));
    m_window.File1->setGeometry(wholeRows(m_window.File1, px(e.File1)));
    m_window.songLine->setGeometry(px(e.songLine));
    for (int i = 0; i < 6; ++i)
        m_window.Moves[i]->setGeometry(px(e.Moves[i]));
}

int MainLayout::rowHeight(const QListView *view)
{
    // Both lists hold one line of text a row; a row is measured once per font on a list of the
    // same kind, so that the height holds before the lists fill.
    const QString key = view->font().key();
    if (key != m_rowFont) {
        QStringListModel sample(QStringList { QStringLiteral("Xg") });
        QListView probe;
        probe.setFont(view->font());
        probe.setModel(&sample);
        m_rowHeight = probe.sizeHintForRow(0);
        m_rowFont = key;
    }
    return m_rowHeight;
}

QRect MainLayout::wholeRows(const QListView *view, const QRect &place)
{
    // Shorter by what would show of a row cut through; a list too low for one row stays as placed.
    const int row = rowHeight(view);
    const int frame = 2 * view->frameWidth();
    const int rows = row > 0 ? (place.height() - frame) / row : 0;
    if (rows < 1)
        return place;
    return QRect(place.topLeft(), QSize(place.width(), frame + rows * row));
}

bool MainLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.centralWidget() && event->type() == QEvent::Resize)
        SizeEles();
    else if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            Form_Resize();
            m_hold.start();
            break;
        case QEvent::Move:
            m_hold.start();
            break;
        case QEvent::WindowStateChange:
            if (m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                QTimer::singleShot(0, this, &MainLayout::MaxMe);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
