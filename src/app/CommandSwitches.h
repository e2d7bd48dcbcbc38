#pragma once

#include <QStringList>

// The switches of the program's command line.
namespace CommandSwitches {

// Whether the command line asks to start minimised: "-MIN" anywhere in it, letter case ignored.
bool hasMinSwitch(const QStringList &arguments);

} // namespace CommandSwitches
