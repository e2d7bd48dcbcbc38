#include "window/TrayRules.h"

namespace TrayRules {

QString tooltipText(const QString &songLine)
{
    const QString program = QLatin1String(ProgramTitle);
    // The song name is what follows the first full stop and the blank behind it.
    const qsizetype dot = songLine.indexOf(QLatin1Char('.'));
    const qsizetype nameLength = songLine.size() - (dot + 1) - 1;
    if (dot < 0 || nameLength < 0)
        return program;
    return (program + QLatin1String(" - ") + songLine.right(nameLength)).left(TooltipLength);
}

PopupItems updatePopupChecks(bool playChecked, bool pauseChecked, bool stopChecked)
{
    PopupItems items;
    if (playChecked)
        items.play = false;
    else if (pauseChecked)
        items.pause = false;
    else if (stopChecked)
        items.pause = items.stop = false;
    else
        items.stop = false;
    return items;
}

Command mouseCommand(Mouse mouse)
{
    switch (mouse) {
    case Mouse::LeftDoubleClick:
    // Such a host reports nothing else a restore could come from.
    case Mouse::Activate:
        return Command::Restore;
    case Mouse::RightUp:
        return Command::Popup;
    default:
        return Command::Nothing;
    }
}

} // namespace TrayRules
