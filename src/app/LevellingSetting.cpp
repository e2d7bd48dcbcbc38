/*
 * Turns the stored levelling texts into a mode and a gain and hands both to the player. restore()
 * takes the mode from the settings, while choose() takes a new one, applies it and then writes it
 * back. The shared state keeps only the mode, so the fallback gain is read from the settings on
 * each of these calls.
 */
#include "app/LevellingSetting.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/DisplayState.h"
#include "app/SettingsKeys.h"
#include "platform/MediaPlayer.h"
#include "platform/VolumeLevelling.h"

namespace LevellingSetting {

namespace {

double fallbackGain(AppSettings &settings)
{
    const Keys::Key &k = Keys::ReplayGainFallback;
    return fallbackFromText(settings.read(k.section, k.key, k.defaultText));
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

// The spellings must match modeFromText(), or a choice written by choose() would read back as Off.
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

// Blanks around the number are dropped before reading, but "-6 dB" is no number as a whole and
// gives 0.
double fallbackFromText(const QString &text)
{
    bool ok = false;
    const double gain = text.trimmed().toDouble(&ok);
    return ok ? VolumeLevelling::heldFallbackGain(gain) : 0.0;
}

void restore(AppState &state, AppSettings &settings, MediaPlayer &player)
{
    const Keys::Key &k = Keys::ReplayGainMode;
    state.levelling = modeFromText(settings.read(k.section, k.key, k.defaultText));
    player.setLevelling(state.levelling, fallbackGain(settings));
}

void choose(AppState &state, AppSettings &settings, MediaPlayer &player, DisplayState &display, LevellingMode mode)
{
    state.levelling = mode;
    player.setLevelling(mode, fallbackGain(settings));
    settings.write(Keys::ReplayGainMode.section, Keys::ReplayGainMode.key, modeText(mode));
    display.menusChanged();
}

} // namespace LevellingSetting
