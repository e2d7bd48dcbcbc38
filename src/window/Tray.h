#pragma once

#include "app/HeldTimer.h"
#include "window/TrayRules.h"

#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class Core;
class QSystemTrayIcon;
class QWidget;

// The notification-area icon and its popup menu: closing the main window hides the program's
// windows behind the icon, and the icon brings them back and drives the player.
class Tray : public QObject
{
    Q_OBJECT
public:
    // The windows that go to the tray and come back, in the order they are hidden and shown.
    enum Window { About, BanFrm, Helper, MainFrm, Searcher, UpDater, WindowCount };
    // The popup's items by index; the others are separators.
    enum Item {
        Restore = 0,
        OpenList = 2,
        Play = 4,
        Pause = 5,
        Stop = 6,
        NextSong = 8,
        PreviousSong = 9,
        Exit = 11
    };

    explicit Tray(Core &core, QObject *parent = nullptr);
    ~Tray() override;

    // Each window while it exists, else null. A window not set here is never hidden or shown.
    std::array<std::function<QWidget *()>, WindowCount> windows;
    // The icon's picture at the moment it is added.
    std::function<QPixmap()> picture;
    // Puts the main window at the top left of the screen.
    std::function<void()> moveMainToTopLeft;
    // Whether the desktop has a notification area; without one the main window is minimised
    // instead, so it can never be out of reach.
    std::function<bool()> available;

    void goToTray();
    void leaveTray();
    void addTrayIcon();
    void updateTrayTooltip();
    void updatePopupChecks();
    // What brings the main window back from anywhere: from the tray as Restore does, else to the
    // front from the task bar.
    void restoreAllWindows();
    // The icon goes when the main window closes for good.
    void removeIcon();

    void reactToIconMouse(TrayRules::Mouse mouse);
    void choosePopupItem(int index);
    void refreshPopupChecks();

    QMenu popupMenu;
    std::array<QAction *, 12> popupItems {};
    HeldTimer popupChecksTimer;
    std::array<bool, WindowCount> savedVisibility {};

    QSystemTrayIcon *icon() const { return m_icon.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window(Window w) const;
    void reactLater(TrayRules::Mouse mouse);
    void watchIconWindow();

    Core &m_core;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    // The icon's own window where the notification area embeds one (it reports each press,
    // release and double click); null where the area draws the icon itself.
    QPointer<QWidget> m_iconWindow;
};
