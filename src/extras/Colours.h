#pragma once

#include <QColor>

class QWidget;
class Random;

namespace Colours {
// One colour from three draws, red first: each channel floor(r * 256).
QColor draw(Random &random);
// A timer's next interval from one draw: 200 to 500 ms.
int drawInterval(Random &random);
// Sets the colour the control's background shows, with one palette change and no style sheet.
void setBackground(QWidget *control, const QColor &colour);
} // namespace Colours
