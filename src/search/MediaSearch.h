#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <QString>

#include <sys/types.h>

class Core;

// "Search Computer For Media": walks the drives the user picks, depth first in the folder
// list's order, and appends every media file the file list would show. The walk reads the
// file system itself rather than moving the browser; it stays on the drive's file system,
// never follows a symbolic link to a folder, and skips a folder it cannot read.
class MediaSearch
{
public:
    // Events run at most this often during the walk, so that many small folders cost little.
    static constexpr int EventIntervalMs = 33;

    explicit MediaSearch(Core &core);

    // The whole command: the questions, the drives, putting the window back.
    void Srch();
    // Searches folder and every folder below it.
    void Search(const QString &folder);

    static QString driveQuestion(const QString &driveText);
    // A folder whose own files are not added (its subfolders still are): the recycle folders
    // by name and the desktop's trash. folder ends with a separator.
    static bool addsNoFilesOfItsOwn(const QString &folder);

private:
    void searchDrive(const QString &root);
    void walk(const QByteArray &path, const QString &text);
    void letEventsRun(bool now);

    Core &m_core;
    // The drive's file system; folders on any other are not entered.
    dev_t m_device = 0;
    // Folders entered on this drive: a folder mounted twice is walked once.
    QSet<ino_t> m_visited;
    // The playlist is full or the walk was called off.
    bool m_stop = false;
    QString m_status;
    QElapsedTimer m_sinceEvents;
};
