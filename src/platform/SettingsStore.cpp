#include "platform/SettingsStore.h"

#include "platform/SettingsText.h"

#include <QSettings>
#include <QStandardPaths>

QString SettingsStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/TarnPlayer/TarnPlayer.ini");
}

SettingsStore::SettingsStore()
    : SettingsStore(defaultPath())
{
}

SettingsStore::SettingsStore(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadSetting(
    const QString &section, const QString &key, const QString &defaultText) const
{
    const QVariant v = m_settings->value(section + QLatin1Char('/') + key);
    if (!v.isValid())
        return defaultText;
    return SettingsText::text(v);
}

void SettingsStore::WriteSetting(const QString &section, const QString &key, const QString &text)
{
    m_settings->setValue(section + QLatin1Char('/') + key, SettingsText::stored(text));
    if (m_batchDepth == 0)
        m_settings->sync();
    if (m_observer)
        m_observer(section, key, text);
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

void SettingsStore::setWriteObserver(
    std::function<void(const QString &, const QString &, const QString &)> observer)
{
    m_observer = std::move(observer);
}

SettingsStore::Batch::Batch(SettingsStore &store)
    : m_store(store)
{
    ++m_store.m_batchDepth;
}

SettingsStore::Batch::~Batch()
{
    if (--m_store.m_batchDepth == 0)
        m_store.m_settings->sync();
}
