#pragma once

#include <QString>
#include <optional>

class Core;

// The player's loudness, which only the desktop's media controls change; the settings keep it
// from run to run.
namespace PlayerVolume {

// A loudness asked for, within 0 to 1; nullopt for one that is no number.
std::optional<double> bounded(double volume);
// The setting's text as a loudness: 1 when it is missing or unreadable.
double fromText(const QString &text);
QString toText(double volume);

// Gives the player the loudness the settings hold.
void restore(Core &core);
// Sets the player's loudness (bounded) and keeps it in the settings; false when nothing changed.
bool set(Core &core, double volume);

} // namespace PlayerVolume
