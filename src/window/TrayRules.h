#pragma once

#include <QString>

// The notification-area icon's decisions, apart from any window.
namespace TrayRules {

constexpr const char *ProgramTitle = "Tarn Audio Player";
// The icon's tooltip holds at most this many characters.
constexpr int TooltipLength = 63;

// The tooltip for the song information line "<n>. <song name>": the program's name, " - " and
// the song name without its number, cut to TooltipLength. A line with nothing after its number
// (empty, or without a full stop) gives the program's name alone.
QString tooltipText(const QString &songLine);

// Which of the popup's Play, Pause and Stop items show, for the transport buttons' states.
struct PopupItems
{
    bool play = true, pause = true, stop = true;
    bool operator==(const PopupItems &) const = default;
};
PopupItems updatePopupChecks(bool playChecked, bool pauseChecked, bool stopChecked);

// What the notification area tells of the mouse over the icon. Activate is the one report of
// hosts that give a single activation for any click and no double clicks.
enum class Mouse { Move, LeftDown, LeftUp, LeftDoubleClick, RightDown, RightUp, MiddleDown, Activate };
enum class Command { Nothing, Restore, Popup };
Command mouseCommand(Mouse mouse);

} // namespace TrayRules
