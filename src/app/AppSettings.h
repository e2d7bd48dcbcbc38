#pragma once

#include <QString>
#include <functional>

struct AppState;
class SettingsStore;

// Reading the settings into the shared state, and saveSettings, which writes them back.
class AppSettings
{
public:
    AppSettings(SettingsStore &settings, AppState &state);

    // The reading conversions, one per key that start-up reads.
    static QString readList(const QString &text);
    static qint16 readPlayMode(const QString &text);
    static int readDefPlay(const QString &text);
    static bool readBool(const QString &text, bool defaultValue);

    QString read(const char *section, const char *key, const char *defaultText) const;
    void write(const char *section, const char *key, const QString &text);

    void saveSettings();

    // The directory browser's open folder, which saveSettings writes (the session wires it).
    std::function<QString()> browserFolder = [] { return QString(); };

private:
    SettingsStore &m_settings;
    AppState &m_state;
};
