#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A real X display for end-to-end tests: an Xvfb of its own and, on request, a notification
// area (trayer) and a window manager (openbox) on it. Windows are looked at and driven with
// xdotool and xprop, as a person at that display would see them. Everything started here ends
// with the object.
class XSession
{
public:
    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // Empty when everything needed is installed, else what is missing.
    static QString missingTools();

    bool start(); // the display
    bool startTray(); // trayer, docked at the bottom
    bool startWindowManager(); // openbox

    QString display() const { return m_display; }
    // The environment for a program on this display: X11 windows, this display.
    QProcessEnvironment environment(
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // Runs a tool on this display (at most ten seconds) and returns its standard output.
    QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr) const;

    // The viewable windows of a process, by id.
    QStringList viewableWindows(qint64 pid) const;
    // Of those, the ones embedded in a notification area (their icons) and the others.
    QStringList trayIcons(qint64 pid) const;
    QStringList ordinaryWindows(qint64 pid) const;
    // Every window of a process, viewable or not.
    QStringList allWindows(qint64 pid) const;
    // A window's title as the window manager shows it (_NET_WM_NAME), exactly.
    QString title(const QString &window) const;
    // Its outer rectangle on the screen.
    QRect geometry(const QString &window) const;
    // Its WM_STATE ("Normal", "Iconic", "Withdrawn"), empty when it has none.
    QString wmState(const QString &window) const;
    // Asks the window to close as its close box does (WM_DELETE_WINDOW).
    bool closeWindow(const QString &window) const;

private:
    bool startHelper(
        std::unique_ptr<QProcess> &process, const QString &program, const QStringList &arguments);

    QString m_display;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_tray;
    std::unique_ptr<QProcess> m_wm;
};
