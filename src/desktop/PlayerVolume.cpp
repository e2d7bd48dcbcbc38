/*
 * Carries the loudness between the player and its setting: restore() reads the setting into the
 * player, set() changes both, and each value passes through bounded() on its way.
 */
#include "desktop/PlayerVolume.h"

#include "app/AppSettings.h"
#include "app/SettingsKeys.h"
#include "platform/MediaPlayer.h"
#include "session/Core.h"

#include <algorithm>
#include <cmath>

namespace PlayerVolume {

std::optional<double> bounded(double volume)
{
    // std::clamp would hand NaN back, as its comparisons with NaN are false.
    if (std::isnan(volume))
        return std::nullopt;
    return std::clamp(volume, 0.0, 1.0);
}

double fromText(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    const std::optional<double> b = ok ? bounded(v) : std::nullopt;
    return b ? *b : 1.0;
}

QString toText(double volume)
{
    return QString::number(volume, 'g', 6);
}

void restore(Core &core)
{
    const Keys::Key &k = Keys::Volume;
    core.player.setVolume(fromText(core.appSettings->read(k.section, k.key, k.defaultText)));
}

bool set(Core &core, double volume)
{
    const std::optional<double> v = bounded(volume);
    // Compared after bounding: 1.5 asked for at loudness 1 writes nothing.
    if (!v || *v == core.player.volume())
        return false;
    core.player.setVolume(*v);
    core.appSettings->write(Keys::Volume.section, Keys::Volume.key, toText(core.player.volume()));
    return true;
}

} // namespace PlayerVolume
