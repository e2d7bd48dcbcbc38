/*
 * Runs a private X server for tests, with a notification area and window manager on request, and
 * looks at programs' windows through command-line X tools whose printed text it parses. start()
 * has to succeed first: it finds the display number that environment() passes to every helper and
 * tool. Window ids travel between the methods as the decimal strings xdotool prints. Each query
 * starts new processes and shows only that moment, so a test waiting for a change has to ask
 * again.
 */
#include "support/XSession.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

namespace {
// Longest wait, in milliseconds, for one tool to finish or one helper to start.
constexpr int ToolMs = 10000;

// Sends WM_DELETE_WINDOW as a window manager does for a close box: no tool of the usual X
// utilities sends it, so a few lines of Xlib through ctypes do.
constexpr const char *CloseScript = R"(
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
w = int(sys.argv[1], 0)
e = Event()
e.xclient.type = 33
e.xclient.display = d
e.xclient.window = w
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
e.xclient.data[1] = 0
x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
)";

// Asks the process to end, kills it after 5 s, and leaves the pointer null. A null pointer is
// accepted, so helpers that were never started need no check.
void endProcess(std::unique_ptr<QProcess> &p)
{
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    p.reset();
}
} // namespace

XSession::XSession() = default;

XSession::~XSession()
{
    // The clients go before the server, so that they can end in order instead of losing their
    // display.
    endProcess(m_wm);
    endProcess(m_tray);
    endProcess(m_xvfb);
}

QString XSession::missingTools()
{
    QStringList missing;
    for (const char *tool :
        { "Xvfb", "xdotool", "xprop", "xwininfo", "xdpyinfo", "trayer", "openbox", "python3" })
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            missing << QLatin1String(tool);
    return missing.join(QLatin1String(", "));
}

bool XSession::start()
{
    m_xvfb = std::make_unique<QProcess>();
    // Standard output must carry nothing but the display number; server messages mixed into it
    // would make toInt() fail.
    m_xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    // The server picks a free display and writes its number to the descriptor given. It must not
    // reset when its last client leaves: the probe below is often that client, and a program that
    // connects while the server resets finds no display.
    m_xvfb->start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-noreset") });
    if (!m_xvfb->waitForStarted(ToolMs))
        return false;
    // One limit of 20 s covers both waiting for the number and probing the server.
    QDeadlineTimer deadline(20000);
    QByteArray out;
    // The number is complete only once its line break is there: "12" could arrive as "1" first and
    // name another display.
    while (!out.contains('\n') && !deadline.hasExpired() && m_xvfb->state() == QProcess::Running) {
        m_xvfb->waitForReadyRead(200);
        out += m_xvfb->readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok)
        return false;
    // Must be set before the probe, whose environment() reads it.
    m_display = QStringLiteral(":%1").arg(number);
    // The number can come before the server takes clients: a program started at once then
    // finds no display. Wait until a client is served.
    while (!deadline.hasExpired() && m_xvfb->state() == QProcess::Running) {
        QProcess probe;
        probe.setProcessEnvironment(environment());
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        probe.start(QStringLiteral("xdpyinfo"), {});
        // xdpyinfo ends with 0 only after it has connected and been answered, which is the proof
        // wanted here.
        if (probe.waitForFinished(ToolMs) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0)
            return true;
        QThread::msleep(100);
    }
    return false;
}

// True means the program was launched, not that it is ready; startTray() and startWindowManager()
// poll for that themselves. Output is discarded, so a talkative helper never blocks on a full
// pipe.
bool XSession::startHelper(
    std::unique_ptr<QProcess> &process, const QString &program, const QStringList &arguments)
{
    process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    return process->waitForStarted(ToolMs);
}

bool XSession::startTray()
{
    if (!startHelper(m_tray, QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true") }))
        return false;
    // The area is there once its window shows (slow on a loaded machine).
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Either sign will do: a visible window that carries the process id, or one with the
        // tray's class in case the id finds nothing.
        if (!viewableWindows(m_tray->processId()).isEmpty()
            || !run(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                    QStringLiteral("trayer") })
                    .trimmed()
                    .isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool XSession::startWindowManager()
{
    // It has taken over once the root names its check window. Now and then, on a loaded machine,
    // a freshly started one never does: it is started once more before the session gives up.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // An X display accepts one window manager at a time, so the stuck one has to go before the
        // next try. On the first pass this ends a manager left from an earlier call, if there is
        // one.
        endProcess(m_wm);
        if (!startHelper(m_wm, QStringLiteral("openbox"), {}))
            return false;
        QDeadlineTimer deadline(attempt == 1 ? 20000 : 60000);
        while (!deadline.hasExpired()) {
            // While the property is unset, xprop prints a message without "window id", so the text
            // and not the exit code decides.
            if (run(QStringLiteral("xprop"),
                    { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
                    .contains(QLatin1String("window id")))
                return true;
            QThread::msleep(100);
        }
        qWarning("the window manager had not taken over the display after %d s (%s)", attempt == 1 ? 20 : 60,
            m_wm->state() == QProcess::Running ? "running" : "ended");
    }
    return false;
}

// Works on its own copy of base, so the caller's environment stays as it was. The platform is
// overwritten on purpose: TestEnv may have set "offscreen", which would show no window on this
// display.
QProcessEnvironment XSession::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), m_display);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No session bus: the notification area is the X one this session starts, or none.
    base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // A Wayland display left in place could draw windows onto the desktop running the tests, and
    // an inherited XAUTHORITY belongs to that desktop's X server, not to this one.
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.remove(QStringLiteral("XAUTHORITY"));
    return base;
}

// Returns what the tool printed on standard output, even when it ran out of time and was killed.
// The exit code is -1 for a tool that crashed or was killed, so it cannot be taken for success.
QString XSession::run(const QString &program, const QStringList &arguments, int *exitCode) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, arguments);
    if (!p.waitForFinished(ToolMs)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Gives an empty list when the process shows no window; dropping empty parts removes the one after
// the last line break.
QStringList XSession::viewableWindows(qint64 pid) const
{
    return run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(pid) })
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Without --onlyvisible the search also finds windows that are hidden or not yet shown.
QStringList XSession::allWindows(qint64 pid) const
{
    return run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid) })
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList XSession::trayIcons(qint64 pid) const
{
    // An icon is a window of the process that the notification area has taken in.
    QSet<qulonglong> inTray;
    // Matches only tree lines that begin with a window id; the heading lines of xwininfo begin
    // with words and are passed over.
    static const QRegularExpression id(QStringLiteral("^\\s*(0x[0-9a-fA-F]+)"));
    const QStringList areas = run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer") })
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &area : areas) {
        const QStringList lines
            = run(QStringLiteral("xwininfo"), { QStringLiteral("-tree"), QStringLiteral("-id"), area })
                  .split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const auto m = id.match(line);
            // xwininfo prints hex and xdotool decimal, so both are compared as numbers:
            // "0x1a00003" here equals "27262979" below.
            if (m.hasMatch())
                inTray.insert(m.captured(1).toULongLong(nullptr, 16));
        }
    }
    QStringList icons;
    // Keeping only the process's own viewable windows leaves out the tray's inner windows and
    // other programs' icons.
    for (const QString &w : viewableWindows(pid))
        if (inTray.contains(w.toULongLong()))
            icons << w;
    return icons;
}

QStringList XSession::ordinaryWindows(qint64 pid) const
{
    // The windows are listed before the icons, so one that is taken into the tray between the two
    // queries is still removed.
    QStringList windows = viewableWindows(pid);
    for (const QString &icon : trayIcons(pid))
        windows.removeAll(icon);
    return windows;
}

QString XSession::title(const QString &window) const
{
    const QString out = run(QStringLiteral("xprop"),
        { QStringLiteral("-notype"), QStringLiteral("-id"), window, QStringLiteral("_NET_WM_NAME") });
    // _NET_WM_NAME = "text", with " and \ escaped by a backslash.
    const qsizetype start = out.indexOf(QLatin1Char('"'));
    // The last quote ends the text, because a title may hold quotes itself. An unset name has no
    // quotes and gives an empty string, as does an empty title.
    const qsizetype end = out.lastIndexOf(QLatin1Char('"'));
    if (start < 0 || end <= start)
        return QString();
    QString text = out.mid(start + 1, end - start - 1);
    // Quotes can be done first because each one inside the text has a backslash of its own. A
    // title of one backslash and one quote arrives as \\\", becomes \\" and then \".
    text.replace(QLatin1String("\\\""), QLatin1String("\""))
        .replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return text;
}

QRect XSession::geometry(const QString &window) const
{
    const QString out = run(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window });
    // Positions may be negative, for a window partly off the screen. "Position: 10,20" with
    // "Geometry: 640x480" gives a rectangle at 10,20 of that size; if either is missing, as for a
    // window already gone, the result is a null rectangle.
    static const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const auto p = position.match(out);
    const auto s = size.match(out);
    if (!p.hasMatch() || !s.hasMatch())
        return QRect();
    return QRect(p.captured(1).toInt(), p.captured(2).toInt(), s.captured(1).toInt(), s.captured(2).toInt());
}

// Gives the state's word, such as "Normal" or "Iconic". The window manager sets this property, so
// without startWindowManager() the result is empty.
QString XSession::wmState(const QString &window) const
{
    const QString out
        = run(QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("WM_STATE") });
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    const auto m = state.match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool XSession::closeWindow(const QString &window) const
{
    int code = -1;
    // The script reads the id with base 0, so decimal and 0x forms both work. Success means that
    // it ran to its end, not that the window has closed: the program handles the message later and
    // may refuse, so a test has to wait for the window to go.
    run(QStringLiteral("python3"), { QStringLiteral("-c"), QLatin1String(CloseScript), window }, &code);
    return code == 0;
}
