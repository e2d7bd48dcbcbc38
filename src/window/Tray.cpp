/*
 * Hides the program's windows behind a notification-area icon, brings them back, and turns mouse
 * events on the icon into commands. goToTray records what was visible, hides the windows and adds
 * the icon; leaveTray undoes this from the record. Mouse reports come from an event filter on the
 * icon's own window or, without one, from Qt's activated signal; reactLater queues them for
 * PicHook_MouseDown, which opens the popup or calls mnuPop_Click. m_core.state.inTray tells the
 * rest of the program which state holds.
 */
#include "window/Tray.h"

#include "app/LongCommand.h"
#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "playlist/ListCommands.h"
#include "session/Core.h"
#include "session/Shutdown.h"
#include "window/Icons.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWidget>

Tray::Tray(Core &core, QObject *parent)
    : QObject(parent)
    , available([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
    , m_core(core)
    , m_icon(std::make_unique<QSystemTrayIcon>())
{
    // A caption's position is its Item value: "&Play" stands fifth and Play is 4. Separators keep
    // their places in mnuPop too, so a caption that moves needs the enum changed with it.
    static const std::array<const char *, 12> captions = { "&Restore", "-", "Open List", "-", "&Play",
        "P&ause", "&Stop", "-", "&Next Song", "Pre&vious Song", "-", "E&xit" };
    for (int i = 0; i < 12; ++i) {
        if (QLatin1String(captions[i]) == QLatin1String("-")) {
            mnuPop[i] = mnuPopUp.addSeparator();
            continue;
        }
        mnuPop[i] = mnuPopUp.addAction(QString::fromLatin1(captions[i]));
        connect(mnuPop[i], &QAction::triggered, this, [this, i] { mnuPop_Click(i); });
    }
    DoPopCheckTimer.setInterval(1);
    // Repeating, because a tick that falls in start-up does no work and another must follow; the
    // handler stops the timer itself once it gets through.
    DoPopCheckTimer.setSingleShot(false);
    connect(&DoPopCheckTimer, &QTimer::timeout, this, &Tray::DoPopCheckTimer_Timer);
    connect(
        m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Where the icon has its own window, its events tell more than this signal does.
            if (m_iconWindow)
                return;
            if (reason == QSystemTrayIcon::DoubleClick)
                reactLater(TrayRules::Mouse::LeftDoubleClick);
            else if (reason == QSystemTrayIcon::Trigger)
                reactLater(TrayRules::Mouse::Activate);
        });
}

// Defined here because the header only declares QSystemTrayIcon, and the unique_ptr needs the
// complete type to delete it.
Tray::~Tray() = default;

void Tray::reactLater(TrayRules::Mouse mouse)
{
    // Dropped here, so that moves and presses over the icon do not fill the event queue with calls
    // that do nothing.
    if (TrayRules::mouseCommand(mouse) == TrayRules::Command::Nothing)
        return;
    // Restoring removes the icon, and with it the window whose event is being delivered.
    QMetaObject::invokeMethod(
        this, [this, mouse] { PicHook_MouseDown(mouse); }, Qt::QueuedConnection);
}

QWidget *Tray::window(Window w) const
{
    return windows[w] ? windows[w]() : nullptr;
}

void Tray::goToTray()
{
    QWidget *main = window(MainFrm);
    if (!available()) {
        if (main)
            main->showMinimized();
        return;
    }
    // The whole record is taken before the first hide: hiding a window also hides its child
    // dialogs, which would then be recorded as not visible.
    for (int w = 0; w < WindowCount; ++w) {
        QWidget *win = window(Window(w));
        SavedVisibility[w] = win && win->isVisible();
    }
    for (int w = 0; w < WindowCount; ++w)
        if (QWidget *win = window(Window(w)))
            win->hide();
    updatePopupChecks();
    addTrayIcon();
}

void Tray::leaveTray()
{
    // A window that was hidden, or did not exist, when the record was taken has false here and is
    // hidden.
    for (int w = 0; w < WindowCount; ++w)
        if (QWidget *win = window(Window(w)))
            win->setVisible(SavedVisibility[w]);
    if (moveMainToTopLeft)
        moveMainToTopLeft();
    if (QWidget *main = window(MainFrm); main && main->isVisible()) {
        main->raise();
        main->activateWindow();
    }
    m_core.state.inTray = false;
    m_icon->hide();
    m_iconWindow = nullptr;
}

void Tray::addTrayIcon()
{
    const QPixmap logo = picture ? picture() : QPixmap();
    m_icon->setIcon(logo.isNull() ? Icons::programIcon() : QIcon(logo));
    m_icon->setToolTip(TrayRules::tooltipText(m_core.display.songLine()));
    // The popup opens when the right button is released; Qt's own would open on the press.
    m_icon->setContextMenu(nullptr);
    // Shown before the search below, because Qt makes the icon's own window only as the icon is
    // shown; searching first would find none and leave the icon with Qt's menu.
    m_icon->show();
    watchIconWindow();
    // Areas that draw the icon themselves show its menu themselves.
    if (!m_iconWindow)
        m_icon->setContextMenu(&mnuPopUp);
    m_core.state.inTray = true;
}

// Finds the icon's window by the object name Qt gives it. When no top-level window has that name,
// m_iconWindow stays null, and the activated signal and Qt's own context menu serve instead.
void Tray::watchIconWindow()
{
    m_iconWindow = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("QSystemTrayIconSys")) {
            m_iconWindow = w;
            w->removeEventFilter(this);
            w->installEventFilter(this);
            return;
        }
    }
}

void Tray::updateTrayTooltip()
{
    const QString tip = TrayRules::tooltipText(m_core.display.songLine());
    if (m_core.state.inTray)
        m_icon->setToolTip(tip);
}

void Tray::removeIcon()
{
    if (m_core.state.inTray)
        m_icon->hide();
}

void Tray::restoreAllWindows()
{
    if (m_core.state.inTray) {
        leaveTray();
        return;
    }
    QWidget *main = window(MainFrm);
    if (!main)
        return;
    // Clears the minimised bit alone, so a maximised window comes back maximised.
    main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    main->show();
    main->raise();
    main->activateWindow();
}

void Tray::updatePopupChecks()
{
    const Transport &t = *m_core.transport;
    // The pressed transport button decides what is offered: with Play pressed, Play is hidden and
    // Pause and Stop show; with Stop pressed, only Play shows.
    const TrayRules::PopupItems items = TrayRules::updatePopupChecks(t.pressed(Transport::PlayButton),
        t.pressed(Transport::PauseButton), t.pressed(Transport::StopButton));
    mnuPop[Play]->setVisible(items.play);
    mnuPop[Pause]->setVisible(items.pause);
    mnuPop[Stop]->setVisible(items.stop);
}

void Tray::PicHook_MouseDown(TrayRules::Mouse mouse)
{
    switch (TrayRules::mouseCommand(mouse)) {
    case TrayRules::Command::Restore:
        mnuPop_Click(Restore);
        break;
    case TrayRules::Command::Popup:
        mnuPopUp.popup(QCursor::pos());
        break;
    case TrayRules::Command::Nothing:
        break;
    }
}

void Tray::mnuPop_Click(int index)
{
    switch (index) {
    case Restore:
        leaveTray();
        break;
    case OpenList:
        // A long command works on the list: the window opens once it has ended.
        m_core.longCommand->whenFree([this] {
            m_core.ui.showOpener(true);
            // Set after the window's load: closing it leaves the main window hidden.
            m_core.lists->Check1 = true;
        });
        break;
    case Play:
    case Pause:
    case Stop:
        // Needs Play, Pause and Stop to follow one another in both enums: Stop gives 6 - 4 = 2,
        // the second button after PlayButton.
        m_core.transport->pressButton(index - Play + Transport::PlayButton);
        break;
    case NextSong:
        m_core.advance->nextSong();
        break;
    case PreviousSong:
        m_core.advance->previousSong();
        break;
    case Exit:
        m_core.shutdown->saveAndEnd();
        break;
    default:
        break;
    }
    // The menu is refreshed from the timer, after the command has returned, so that it follows the
    // buttons as the command left them.
    DoPopCheckTimer.start();
}

void Tray::DoPopCheckTimer_Timer()
{
    if (DoPopCheckTimer.holdWhile(m_core.state.startingUp))
        return;
    DoPopCheckTimer.stop();
    updatePopupChecks();
}

bool Tray::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_iconWindow)
        return QObject::eventFilter(watched, event);
    using TrayRules::Mouse;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        reactLater(mouse->button() == Qt::LeftButton ? Mouse::LeftDown
                : mouse->button() == Qt::RightButton ? Mouse::RightDown
                                                     : Mouse::MiddleDown);
        break;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton)
            reactLater(Mouse::LeftUp);
        else if (mouse->button() == Qt::RightButton)
            reactLater(Mouse::RightUp);
        break;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton)
            reactLater(Mouse::LeftDoubleClick);
        break;
    case QEvent::MouseMove:
        reactLater(Mouse::Move);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
