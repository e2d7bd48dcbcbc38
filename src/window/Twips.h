#pragma once

#include <QRect>

// Window geometry is given in twips; at 96 dots per inch a pixel is 15 twips.
namespace Twips {
constexpr int PerPixel = 15;
constexpr int toPx(int twips)
{
    return twips / PerPixel;
}
constexpr int fromPx(int px)
{
    return px * PerPixel;
}
inline QRect rect(int x, int y, int w, int h)
{
    return QRect(toPx(x), toPx(y), toPx(w), toPx(h));
}
} // namespace Twips
