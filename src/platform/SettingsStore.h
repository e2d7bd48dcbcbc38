#pragma once

#include <QHash>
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

    QString readSetting(const QString &section, const QString &key, const QString &defaultText) const;
    // Written through to disk at once: a run that is killed keeps what it wrote.
    void writeSetting(const QString &section, const QString &key, const QString &text);
    // For a key written many times a second (the length check names each song before it opens
    // it): when the file holds the key already with a text of the same length, the new text is
    // written over the old one in place, a few bytes with no rewrite and no sync of the whole
    // file; the file reads whole at every moment, and a killed run keeps what was written.
    // Otherwise (first write, a longer or shorter text, a value that is not plain letters and
    // digits, inside a Batch) it is a writeSetting.
    void writeSettingInPlace(const QString &section, const QString &key, const QString &text);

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
    bool overwriteInFile(const QString &section, const QString &key, const QByteArray &text) const;
    // Gives the store the texts written in place, so that its next rewrite of the file keeps them.
    void takeInPlaceWrites();

    std::unique_ptr<QSettings> m_settings;
    // Texts written in place since the store last wrote the file, by "section/key".
    QHash<QString, QString> m_inPlace;
    std::function<void(const QString &, const QString &, const QString &)> m_observer;
    int m_batchDepth = 0;
};
