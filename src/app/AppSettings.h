#pragma once

#include <QString>

class Core;

// Reading the settings into the shared state, and SetReg, which writes them back.
class AppSettings
{
public:
    explicit AppSettings(Core &core);

    // The reading conversions, one per key that start-up reads.
    static QString readList(const QString &text);
    static qint16 readPlayMode(const QString &text);
    static int readDefPlay(const QString &text);
    static bool readBool(const QString &text, bool defaultValue);

    QString read(const char *section, const char *key, const char *defaultText) const;
    void write(const char *section, const char *key, const QString &text);

    void SetReg();

private:
    Core &m_core;
};
