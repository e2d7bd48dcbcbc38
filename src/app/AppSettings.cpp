#include "app/AppSettings.h"

#include "app/Core.h"
#include "app/NumberText.h"
#include "app/SettingsKeys.h"
#include "platform/SettingsStore.h"

AppSettings::AppSettings(Core &core)
    : m_core(core)
{
}

QString AppSettings::readList(const QString &text)
{
    return text;
}

qint16 AppSettings::readPlayMode(const QString &text)
{
    // A number at the start of the text, rounded half to even. Outside 0..3 (never written by
    // the program) falls back to the default, Repeat All, so that one play mode is checked.
    const double v = NumberText::roundHalfEven(NumberText::leadingNumber(text));
    if (v < 0 || v > 3)
        return 0;
    return qint16(v);
}

int AppSettings::readDefPlay(const QString &text)
{
    // An integer 0..2; anything else (never written by the program) falls back to the
    // default, Play From Current Position.
    const auto v = NumberText::toNumber(text);
    if (!v || *v < 0 || *v > 2)
        return 0;
    return int(*v);
}

bool AppSettings::readBool(const QString &text, bool defaultValue)
{
    // Neither a boolean word nor a number (never written by the program): the default.
    return NumberText::toBool(text).value_or(defaultValue);
}

QString AppSettings::read(const char *section, const char *key, const char *defaultText) const
{
    return m_core.settings.ReadSetting(
        QLatin1String(section), QLatin1String(key), QLatin1String(defaultText));
}

void AppSettings::write(const char *section, const char *key, const QString &text)
{
    m_core.settings.WriteSetting(QLatin1String(section), QLatin1String(key), text);
}

void AppSettings::SetReg()
{
    const AppState &s = m_core.state;
    // Runs at every change of song: one write of the file for all six keys.
    const SettingsStore::Batch batch(m_core.settings);
    const auto boolText = [](bool b) { return QLatin1String(b ? Keys::True : Keys::False); };
    write(Keys::List.section, Keys::List.key, s.CurList);
    write(Keys::Dir.section, Keys::Dir.key, m_core.ui.browserFolder());
    write(Keys::PMode.section, Keys::PMode.key, QString::number(s.PlayMode));
    write(Keys::IMode.section, Keys::IMode.key, boolText(s.IntroMode));
    write(Keys::DefaultPlay.section, Keys::DefaultPlay.key, QString::number(s.DefPlay));
    write(Keys::UpdateAuto.section, Keys::UpdateAuto.key, boolText(s.AutoUpdate));
}
