#pragma once

#include <QString>
#include <functional>
#include <memory>

class QSettings;

// The per-user key/value store: an INI file, sections as groups. Every value is text, kept
// without loss whatever its bytes (SettingsText).
class SettingsStore
{
public:
    // The user's own store: $XDG_CONFIG_HOME/TarnPlayer/TarnPlayer.ini.
    SettingsStore();
    // A store in the given INI file (tests use a temporary one).
    explicit SettingsStore(const QString &iniPath);
    ~SettingsStore();

    QString ReadSetting(const QString &section, const QString &key, const QString &defaultText) const;
    // Written through to disk at once: a run that is killed keeps what it wrote.
    void WriteSetting(const QString &section, const QString &key, const QString &text);

    // Writes made while a Batch lives reach the disk together when it ends: one file write
    // for a group of keys instead of one per key.
    class Batch
    {
    public:
        explicit Batch(SettingsStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        SettingsStore &m_store;
    };

    QString fileName() const;
    // Sees every write, in order (tests check orders through it).
    void setWriteObserver(std::function<void(const QString &, const QString &, const QString &)> observer);

    static QString defaultPath();

private:
    std::unique_ptr<QSettings> m_settings;
    std::function<void(const QString &, const QString &, const QString &)> m_observer;
    int m_batchDepth = 0;
};
