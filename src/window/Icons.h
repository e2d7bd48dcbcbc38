#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn in code: the program icon and the three date logos.
namespace Icons {
QPixmap programLogo(int size = 32);
// 0: 25 March, 1: 25 December, 2: 1 January.
QPixmap dateLogo(int which, int size = 32);
QIcon programIcon();
} // namespace Icons
