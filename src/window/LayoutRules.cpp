/*
 * Works out sizes and places for the main window as plain arithmetic, touching no widget.
 * layOutControls() splits the height into a control frame above and a song information frame
 * below, then places the controls from those two. The remaining functions keep the window itself
 * within bounds: minimumSnap() from below, workArea() and holdWithinScreen() against the screen.
 */
#include "window/LayoutRules.h"

#include <cmath>

namespace LayoutRules {

namespace {
// Places of the controls at creation that the layout keeps.
constexpr int TransportHeight = 975;
constexpr int DriveListHeight = 315;
constexpr int FolderListTop = 1680;
constexpr int LeftColumnLeft = 120;
constexpr int LeftColumnWidth = 2535;
constexpr int PlaylistLeft = 2760;
constexpr int PlaylistTop = 240;
constexpr int MoveButtonHeight = 615;
constexpr int SongInfoFrameHeight = 1095;
constexpr int SongLineLeft = 120;
constexpr int SongLineTop = 240;
constexpr int SongLineHeight = 480;
constexpr int Margin = 120;

int roundHalfEven(double v)
{
    // So 2.5 gives 2 and 3.5 gives 4.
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
    e.songInfoFrame = { 0, height - SongInfoFrameHeight - NonClientHeight, 0, SongInfoFrameHeight };
    e.controlFrame = { 0, 0, clientWidth, height - SongInfoFrameHeight - NonClientHeight };
    e.playlistView = { PlaylistLeft, PlaylistTop, e.controlFrame.width - PlaylistLeft - Margin,
        e.controlFrame.height - MoveButtonHeight - 350 };
    // For a control frame 6000 high, d is 6000 - 975 - 315 - 500 = 4210 and h is 2106. The file
    // list then starts at 1680 + 2106 + 60 = 3846 and ends at 5952, inside the frame.
    const int d = roundHalfEven(e.controlFrame.height - TransportHeight - DriveListHeight) - 500;
    const int h = int(std::floor(d / 2.0)) + 1;
    e.folderList = { LeftColumnLeft, FolderListTop, LeftColumnWidth, h };
    e.fileList = { LeftColumnLeft, FolderListTop + h + 60, LeftColumnWidth, h };
    e.songInfoFrame.width = e.controlFrame.width;
    e.songLine = { SongLineLeft, SongLineTop, e.songInfoFrame.width - SongLineLeft - Margin, SongLineHeight };
    // A client width of 9000 gives 6120 / 6 = 1020 a button. Rounding is at most half a unit each,
    // so the row of six ends within 3 units of the playlist's right edge.
    const int w = roundHalfEven((e.controlFrame.width - PlaylistLeft - Margin) / 6.0);
    for (int i = 0; i < 6; ++i)
        e.moveButtons[i] = { PlaylistLeft + i * w,
            e.controlFrame.top + e.controlFrame.height - MoveButtonHeight - Margin, w, MoveButtonHeight };
    return e;
}

QRect workArea(const QRect &screen, const QRect &available, double twipsPerPixel)
{
    // An available area equal to the whole screen means no panel was reported, so a band is kept
    // free at the bottom instead.
    if (available.isValid() && available != screen)
        return available;
    return screen.adjusted(0, 0, 0, -int(std::lround(BottomBand / twipsPerPixel)));
}

QRect holdWithinScreen(const QRect &window, const QRect &area)
{
    int left = window.left(), top = window.top(), width = window.width(), height = window.height();
    // QRect::right() and bottom() lie one pixel short of left + width and top + height, so the
    // edges are added up here.
    const int right = area.left() + area.width(), bottom = area.top() + area.height();
    // The size is cut first; the later shifts left or up then cannot push the window past the
    // area's near edges. In an area from 0 to 1000, a window at 300 and 900 wide moves to 100.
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
