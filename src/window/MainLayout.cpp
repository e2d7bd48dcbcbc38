#include "window/MainLayout.h"

#include "window/FrameWatch.h"
#include "window/LayoutRules.h"
#include "window/MainFrm.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QWindow>
#include <algorithm>
#include <cmath>

MainLayout::MainLayout(MainFrm &window)
    : QObject(&window)
    , m_window(window)
{
    m_hold.setSingleShot(true);
    m_hold.setInterval(0);
    connect(&m_hold, &QTimer::timeout, this, &MainLayout::holdWithinScreen);
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &MainLayout::settleCover);
    m_frames = new FrameWatch(m_window);
    // A frame's borders change without the window moving: the rules look at the new outer
    // rectangle all the same.
    connect(m_frames, &FrameWatch::frameChanged, this, [this] {
        if (m_cover.isValid())
            m_settle.start();
        else
            m_hold.start();
    });
    connect(m_frames, &FrameWatch::stateChanged, this, [this] {
        m_awaitingManager = false;
        if (m_cover.isValid())
            m_settle.start();
    });
    m_window.installEventFilter(this);
    // The controls follow the client area, which the main window's layout sizes after the
    // window's own resize event.
    if (QWidget *central = m_window.centralWidget())
        central->installEventFilter(this);
    layOutControls();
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

QRect MainLayout::outerGeometry() const
{
    // The platform window's, whose frame borders are read anew once the window manager changed
    // them; the widget's copy is brought up to date only with the window's own moves.
    if (const QWindow *handle = m_window.windowHandle())
        return handle->frameGeometry();
    return m_window.frameGeometry();
}

void MainLayout::setOuterGeometry(const QRect &outer)
{
    // The window's own area inside the frame's borders as they stand now, placed directly: a place
    // given by the outer corner is turned into one for the area with whatever borders Qt last
    // read, and a maximised frame's borders differ from a normal one's.
    const QRect frame = outerGeometry();
    const QRect client = m_window.geometry();
    const QMargins borders(client.left() - frame.left(), client.top() - frame.top(),
        frame.right() - client.right(), frame.bottom() - client.bottom());
    const QRect wanted = outer.marginsRemoved(borders);
    if (wanted != client)
        m_window.setGeometry(wanted);
}

bool MainLayout::placesItsWindows()
{
    // A Wayland compositor reports no place of the window's own, so a place asked for never shows
    // as reached: the screen rules asked again at every event, and the requests piled up until
    // the compositor's connection gave way.
    static const bool places = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return places;
}

void MainLayout::fillScreen()
{
    if (!placesItsWindows()) {
        windowResized();
        return;
    }
    const bool maximised = m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (maximised)
        m_window.setWindowState(m_window.windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    const QRect area = workArea();
    if (area.isValid()) {
        setOuterGeometry(area);
        m_cover = area;
        m_coverTries = 0;
        m_coverSince.start();
        m_awaitingManager = maximised && m_frames->watching();
        m_settle.start();
    }
    windowResized();
}

void MainLayout::settleCover()
{
    // A maximised window is turned back first; a minimised one is left alone until it returns.
    if (!m_cover.isValid() || m_window.windowState() != Qt::WindowNoState)
        return;
    // The window manager answers a maximise turned back in its own order: its restore of the old
    // place, and the borders of a normal frame, can land after our geometry. Look again whenever
    // something changed, and cover the area anew, until the manager has taken the window out of
    // its maximised state and the frame covers the area.
    if (outerGeometry() == m_cover) {
        if (!m_awaitingManager || m_coverSince.elapsed() > CoverHoldMs)
            m_cover = QRect();
        return;
    }
    if (++m_coverTries > MaxCoverTries) {
        m_cover = QRect();
        return;
    }
    setOuterGeometry(m_cover);
    m_settle.start();
}

void MainLayout::moveToTopLeft()
{
    if (!placesItsWindows())
        return;
    const QRect area = workArea();
    if (area.isValid())
        m_window.move(area.topLeft());
}

void MainLayout::moveTo(int left, int top)
{
    if (placesItsWindows())
        m_window.move(left, top);
}

void MainLayout::holdWithinScreen()
{
    if (!placesItsWindows() || !m_window.isVisible() || m_window.windowState() != Qt::WindowNoState)
        return;
    const QRect area = workArea();
    if (!area.isValid())
        return;
    const QRect outer = outerGeometry();
    const QRect held = LayoutRules::holdWithinScreen(outer, area);
    if (held != outer)
        setOuterGeometry(held);
}

void MainLayout::windowResized()
{
    const Qt::WindowStates state = m_window.windowState();
    if (state & Qt::WindowMinimized)
        return;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // Where the desktop places windows, its maximised window is how one covers the screen.
        if (!placesItsWindows())
            return;
        // Changing the state from inside its own change confuses some window managers.
        QTimer::singleShot(0, this, &MainLayout::fillScreen);
        return;
    }
    const double tpp = twipsPerPixel();
    const QRect frame = outerGeometry();
    const int clientWidth = int(std::lround(m_window.width() * tpp));
    const QSize snapped = LayoutRules::minimumSnap(
        int(std::lround(frame.width() * tpp)), clientWidth, int(std::lround(frame.height() * tpp)));
    const QSize outer(toPx(snapped.width()), toPx(snapped.height()));
    if (outer.width() > frame.width() || outer.height() > frame.height())
        m_window.resize(m_window.width() + std::max(0, outer.width() - frame.width()),
            m_window.height() + std::max(0, outer.height() - frame.height()));
}

void MainLayout::layOutControls()
{
    const QWidget *central = m_window.centralWidget();
    if (!central)
        return;
    const double tpp = twipsPerPixel();
    // The rules count the height from the window's outer edge; ours is measured from the client
    // area, so the controls fill it whatever the window manager's frame takes.
    const int height = int(std::lround(central->height() * tpp)) + LayoutRules::NonClientHeight;
    const int clientWidth = int(std::lround(central->width() * tpp));
    const LayoutRules::Elements e = LayoutRules::layOutControls(height, clientWidth);
    const auto px = [this](const LayoutRules::Place &p) {
        return QRect(toPx(p.left), toPx(p.top), toPx(p.width), toPx(p.height));
    };
    m_window.controlFrame->setGeometry(px(e.controlFrame));
    m_window.songInfoFrame->setGeometry(px(e.songInfoFrame));
    m_window.playlistView->setGeometry(px(e.playlistView));
    m_window.folderList->setGeometry(wholeRows(m_window.folderList, px(e.folderList)));
    m_window.fileList->setGeometry(wholeRows(m_window.fileList, px(e.fileList)));
    m_window.songLine->setGeometry(px(e.songLine));
    for (int i = 0; i < 6; ++i)
        m_window.moveButtons[i]->setGeometry(px(e.moveButtons[i]));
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
        layOutControls();
    else if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            windowResized();
            m_hold.start();
            if (m_cover.isValid())
                m_settle.start();
            break;
        case QEvent::Move:
            m_hold.start();
            if (m_cover.isValid())
                m_settle.start();
            break;
        case QEvent::WindowStateChange:
            if (m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
                if (placesItsWindows())
                    QTimer::singleShot(0, this, &MainLayout::fillScreen);
            }
            else if (m_window.windowState() == Qt::WindowNoState) {
                // Back to normal: the rules skipped the window while it was not.
                m_hold.start();
                if (m_cover.isValid())
                    m_settle.start();
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
