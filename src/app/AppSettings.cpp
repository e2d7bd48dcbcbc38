#include "app/AppSettings.h"

#include "app/AppState.h"
#include "app/SettingsKeys.h"
#include "platform/SettingsStore.h"

AppSettings::AppSettings(SettingsStore &settings, AppState &state)
    : m_settings(settings)
    , m_state(state)
{
}

QString AppSettings::read(const char *section, const char *key, const char *defaultText) const
{
    return m_settings.readSetting(QLatin1String(section), QLatin1String(key), QLatin1String(defaultText));
}

void AppSettings::write(const char *section, const char *key, const QString &text)
{
    // The length check's index is written before every song it measures: in place, not by a
    // rewrite of the whole file each time.
    if (qstrcmp(section, Keys::ListIndex.section) == 0 && qstrcmp(key, Keys::ListIndex.key) == 0)
        m_settings.writeSettingInPlace(QLatin1String(section), QLatin1String(key), text);
    else
        m_settings.writeSetting(QLatin1String(section), QLatin1String(key), text);
}

void AppSettings::saveSettings()
{
    const AppState &s = m_state;
    // Runs at every change of song: one write of the file for all six keys.
    const SettingsStore::Batch batch(m_settings);
    const auto boolText = [](bool b) { return QLatin1String(b ? Keys::True : Keys::False); };
    write(Keys::List.section, Keys::List.key, s.currentListPath);
    write(Keys::Dir.section, Keys::Dir.key, browserFolder());
    write(Keys::PMode.section, Keys::PMode.key, QString::number(int(s.playMode)));
    write(Keys::IMode.section, Keys::IMode.key, boolText(s.introductionMode));
    write(Keys::DefaultPlay.section, Keys::DefaultPlay.key, QString::number(s.defaultPlay));
    write(Keys::UpdateAuto.section, Keys::UpdateAuto.key, boolText(s.autoUpdateCheck));
}
