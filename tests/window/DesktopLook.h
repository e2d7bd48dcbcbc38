#pragma once

#include "support/XSession.h"

#include <QDir>
#include <QImage>
#include <QMargins>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <climits>

// What a person at the display sees of a window beyond its title: the frame the window manager
// draws around it, what the manager lets the user do with it, and a picture of the screen.
namespace DesktopLook {

// Copies part of the root window (what is on the screen) into a binary PPM: a few lines of
// Xlib through ctypes, as no X utility of the usual set writes an image Qt reads.
constexpr const char *GrabScript = R"(
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
x.XGetImage.restype = ctypes.POINTER(XImage)
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
left, top, width, height = (int(v) for v in sys.argv[2:6])
img = x.XGetImage(d, x.XDefaultRootWindow(d), left, top, width, height, 0xFFFFFFFF, 2)
if not img or img.contents.bits_per_pixel != 32:
    sys.exit(3)
i = img.contents
raw = ctypes.string_at(i.data, i.bytes_per_line * height)
out = bytearray(width * height * 3)
for row in range(height):
    line = raw[row * i.bytes_per_line: row * i.bytes_per_line + width * 4]
    o = row * width * 3
    out[o:o + width * 3:3] = line[2::4]
    out[o + 1:o + width * 3:3] = line[1::4]
    out[o + 2:o + width * 3:3] = line[0::4]
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (width, height))
    f.write(out)
)";

// The screen's pixels in a rectangle (root coordinates); null when the grab failed.
inline QImage grab(const XSession &x, const QRect &area)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grab.ppm"));
    int code = -1;
    x.run(QStringLiteral("python3"),
        { QStringLiteral("-c"), QLatin1String(GrabScript), file, QString::number(area.left()),
            QString::number(area.top()), QString::number(area.width()), QString::number(area.height()) },
        &code);
    return code == 0 ? QImage(file, "PPM") : QImage();
}

// Saves a picture where a person can look at it after the run (the build folder's
// test-screens), and returns its path.
inline QString keep(const QImage &image, const QString &name)
{
    const QString folder = QDir::currentPath() + QStringLiteral("/test-screens");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

// The words of a window property as xprop prints them after "=", e.g. atoms or cardinals.
inline QStringList property(const XSession &x, const QString &window, const QString &name)
{
    const QString out = x.run(QStringLiteral("xprop"), { QStringLiteral("-id"), window, name });
    const qsizetype eq = out.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    QStringList words;
    for (const QString &w : out.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        words << w.trimmed();
    return words;
}

// The borders the window manager draws around a window (left, top, right, bottom).
inline QMargins frameExtents(const XSession &x, const QString &window)
{
    const QStringList v = property(x, window, QStringLiteral("_NET_FRAME_EXTENTS"));
    if (v.size() != 4)
        return {};
    return QMargins(v[0].toInt(), v[2].toInt(), v[1].toInt(), v[3].toInt());
}

// The window's own area on the screen, its frame left out, as the X server has it (xwininfo's
// absolute corner: a window manager's frame makes xdotool's position count its offset twice).
inline QRect clientGeometry(const XSession &x, const QString &window)
{
    const QString out = x.run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window });
    const auto value = [&](const char *name) {
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
        const auto m = re.match(out);
        return m.hasMatch() ? m.captured(1).toInt() : INT_MIN;
    };
    const int left = value("Absolute upper-left X"), top = value("Absolute upper-left Y");
    const int width = value("Width"), height = value("Height");
    if (left == INT_MIN || top == INT_MIN || width <= 0 || height <= 0)
        return QRect();
    return QRect(left, top, width, height);
}

// The window's outer rectangle on the screen, its frame included.
inline QRect outerGeometry(const XSession &x, const QString &window)
{
    const QRect client = clientGeometry(x, window);
    return client.isValid() ? client.marginsAdded(frameExtents(x, window)) : QRect();
}

// The part of the screen the desktop leaves to windows (_NET_WORKAREA of the first desktop).
inline QRect workArea(const XSession &x)
{
    const QString out
        = x.run(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA") });
    const qsizetype eq = out.indexOf(QLatin1Char('='));
    const QStringList v = eq < 0 ? QStringList() : out.mid(eq + 1).split(QLatin1Char(','));
    if (v.size() < 4)
        return QRect();
    return QRect(
        v[0].trimmed().toInt(), v[1].trimmed().toInt(), v[2].trimmed().toInt(), v[3].trimmed().toInt());
}

} // namespace DesktopLook
