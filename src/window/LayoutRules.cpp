#include "window/LayoutRules.h"

#include <cmath>

namespace LayoutRules {

namespace {
// Places of the controls at creation that the layout keeps.
constexpr int TransportHeight = 975;
constexpr int Drive1Height = 315;
constexpr int Dir1Top = 1680;
constexpr int LeftColumnLeft = 120;
constexpr int LeftColumnWidth = 2535;
constexpr int List1Left = 2760;
constexpr int List1Top = 240;
constexpr int MovesHeight = 615;
constexpr int Frame2Height = 1095;
constexpr int SongLineLeft = 120;
constexpr int SongLineTop = 240;
constexpr int SongLineHeight = 480;
constexpr int Margin = 120;

int roundHalfEven(double v)
{
    return int(std::nearbyint(v)); // the default rounding mode sends halves to the even side
}
} // namespace

QSize minimumSnap(int width, int clientWidth, int height)
{
    if (clientWidth < MinClientWidth)
        width = width - clientWidth + MinClientWidth;
    if (height < MinHeight)
        height = MinHeight;
    return QSize(width, height);
}

Elements layOutControls(int height, int clientWidth)
{
    Elements e;
    e.Frame2 = { 0, height - Frame2Height - NonClientHeight, 0, Frame2Height };
    e.Frame1 = { 0, 0, clientWidth, height - Frame2Height - NonClientHeight };
    e.List1
        = { List1Left, List1Top, e.Frame1.width - List1Left - Margin, e.Frame1.height - MovesHeight - 350 };
    const int d = roundHalfEven(e.Frame1.height - TransportHeight - Drive1Height) - 500;
    const int h = int(std::floor(d / 2.0)) + 1;
    e.Dir1 = { LeftColumnLeft, Dir1Top, LeftColumnWidth, h };
    e.File1 = { LeftColumnLeft, Dir1Top + h + 60, LeftColumnWidth, h };
    e.Frame2.width = e.Frame1.width;
    e.songLine = { SongLineLeft, SongLineTop, e.Frame2.width - SongLineLeft - Margin, SongLineHeight };
    const int w = roundHalfEven((e.Frame1.width - List1Left - Margin) / 6.0);
    for (int i = 0; i < 6; ++i)
        e.Moves[i]
            = { List1Left + i * w, e.Frame1.top + e.Frame1.height - MovesHeight - Margin, w, MovesHeight };
    return e;
}

QRect workArea(const QRect &screen, const QRect &available, double twipsPerPixel)
{
    if (available.isValid() && available != screen)
        return available;
    return screen.adjusted(0, 0, 0, -int(std::lround(BottomBand / twipsPerPixel)));
}

QRect holdWithinScreen(const QRect &window, const QRect &area)
{
    int left = window.left(), top = window.top(), width = window.width(), height = window.height();
    const int right = area.left() + area.width(), bottom = area.top() + area.height();
    if (width > area.width())
        width = area.width();
    if (height > area.height())
        height = area.height();
    if (left < area.left())
        left = area.left();
    if (top < area.top())
        top = area.top();
    if (top + height > bottom)
        top = bottom - height;
    if (left + width > right)
        left = right - width;
    return QRect(left, top, width, height);
}

} // namespace LayoutRules
