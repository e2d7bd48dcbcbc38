#include "app/LevellingSetting.h"

#include "app/AppSettings.h"
#include "app/Core.h"
#include "app/SettingsKeys.h"
#include "platform/MediaPlayer.h"
#include "platform/VolumeLevelling.h"

namespace LevellingSetting {

namespace {

double fallbackGain(const Core &core)
{
    const Keys::Key &k = Keys::ReplayGainFallback;
    return fallbackFromText(core.appSettings->read(k.section, k.key, k.defaultText));
}

} // namespace

LevellingMode modeFromText(const QString &text)
{
    if (text == QLatin1String("Track"))
        return LevellingMode::Track;
    if (text == QLatin1String("Album"))
        return LevellingMode::Album;
    return LevellingMode::Off;
}

QString modeText(LevellingMode mode)
{
    switch (mode) {
    case LevellingMode::Track:
        return QStringLiteral("Track");
    case LevellingMode::Album:
        return QStringLiteral("Album");
    case LevellingMode::Off:
        break;
    }
    return QStringLiteral("Off");
}

double fallbackFromText(const QString &text)
{
    bool ok = false;
    const double gain = text.trimmed().toDouble(&ok);
    return ok ? VolumeLevelling::heldFallbackGain(gain) : 0.0;
}

void restore(Core &core)
{
    const Keys::Key &k = Keys::ReplayGainMode;
    core.state.Levelling = modeFromText(core.appSettings->read(k.section, k.key, k.defaultText));
    core.player.setLevelling(core.state.Levelling, fallbackGain(core));
}

void choose(Core &core, LevellingMode mode)
{
    core.state.Levelling = mode;
    core.player.setLevelling(mode, fallbackGain(core));
    core.appSettings->write(Keys::ReplayGainMode.section, Keys::ReplayGainMode.key, modeText(mode));
    core.display.menusChanged();
}

} // namespace LevellingSetting
