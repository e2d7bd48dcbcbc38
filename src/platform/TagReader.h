#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// What a song's tags say about it, and a picture of its cover.
struct SongTags
{
    QString title;
    QStringList artists;
    QString album;
    int trackNumber = 0; // 0: none
    // A picture file of the cover: the one the file holds, written to the cover folder, or a
    // cover.jpg or folder.jpg beside the song. "" when there is none.
    QString artPath;

    friend bool operator==(const SongTags &, const SongTags &) = default;
};

// Reads the tags of media files on threads of its own: opening a file may wait on a file system
// that does not answer. At most MaxReaders files are read at once in the whole program; a
// request made while they are all busy waits, and only the latest one.
class TagReader : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxReaders = 3;

    // coverFolder: where the pictures held in files are written, each once, named by its content.
    explicit TagReader(const QString &coverFolder, QObject *parent = nullptr);
    ~TagReader() override;

    // tagsRead(path, ...) follows on this object's thread.
    void request(const QString &path);

    // The reading itself, on the calling thread.
    static SongTags read(const QString &path, const QString &coverFolder);

signals:
    void tagsRead(const QString &path, const SongTags &tags);

private:
    void startPending();

    QString m_coverFolder;
    QString m_pending;
    bool m_hasPending = false;
    // Outlives this object while a reader still runs; the reader's answer then goes nowhere.
    std::shared_ptr<TagReader *> m_self;
};
