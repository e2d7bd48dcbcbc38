#pragma once

#include <QRect>
#include <QSize>
#include <array>

// The main window's layout arithmetic, apart from any widget. Sizes in the window's own unit,
// the twip (1440 to the inch), except where a function works on screen rectangles in pixels.
namespace LayoutRules {

constexpr int MinClientWidth = 7290;
constexpr int MinHeight = 4245;
// What the window's height holds besides its client area (title bar, menu bar, borders).
constexpr int NonClientHeight = 675;
// Below the screen, a window that fills it leaves this band for the task bar.
constexpr int BottomBand = 400;

// The resize handler's minimum: the window's new outer size (width, height) for the given
// outer width, client width and outer height.
QSize minimumSnap(int width, int clientWidth, int height);

struct Place
{
    int left = 0, top = 0, width = 0, height = 0;
    QRect rect() const { return QRect(left, top, width, height); }
    bool operator==(const Place &) const = default;
};

// Where layOutControls puts each control, inside its frame, for the window's outer height and client
// width.
struct Elements
{
    Place controlFrame, songInfoFrame, playlistView, folderList, fileList, songLine;
    std::array<Place, 6> moveButtons;
};
Elements layOutControls(int height, int clientWidth);

// The part of the screen a window may cover (pixels): what the desktop leaves free of its
// panels, or, where it reserves nothing, the screen less the band at its bottom.
QRect workArea(const QRect &screen, const QRect &available, double twipsPerPixel);

// The window's outer rectangle kept within the work area, by the six rules in their order.
QRect holdWithinScreen(const QRect &window, const QRect &area);

} // namespace LayoutRules
