#pragma once

#include <QString>

// The help window's three fixed pages, each line ended by CR LF, the last one included.
namespace HelpPages {
constexpr int Count = 3;
QString page(int index);
} // namespace HelpPages
