/*
 * Looks for a switch in the arguments joined as one text.
 */
#include "app/CommandSwitches.h"

namespace CommandSwitches {

bool hasMinSwitch(const QStringList &arguments)
{
    // Upper-cased first, so "--min" matches too.
    return arguments.join(QLatin1Char(' ')).toUpper().contains(QLatin1String("-MIN"));
}

} // namespace CommandSwitches
