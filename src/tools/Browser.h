#pragma once

#include <QItemSelectionModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringListModel>

class Dialogs;
struct StallGuards;

// The directory browser's logic: the drives (mounted volumes, the user's home folder first),
// the open folder, and the media files of that folder with their selected flags. The main
// window's driveList, folderList and fileList show it and forward their events here.
class Browser : public QObject
{
    Q_OBJECT
public:
    struct Drive
    {
        QString root; // the folder the drive opens at
        QString text; // what the drive box shows
    };

    Browser(Dialogs &dialogs, StallGuards &guards, QObject *parent = nullptr);

    static QString deviceUnavailableMessage();
    // The status line's reason for a folder shown empty because it did not answer in time.
    static QString notAnsweringMessage(const QString &folder);

    const QList<Drive> &drives() const { return m_drives; }
    // Reads the mounted volumes again.
    void refreshDrives();
    // Replaces the drive list (tests use a folder that cannot be opened as a missing medium).
    void setDrives(QList<Drive> drives);
    int currentDrive() const { return m_drive; }
    // The drive whose root holds folder most closely; -1 when none does.
    int driveOf(const QString &folder) const;

    // The open folder: no trailing separator except "/".
    QString folder() const { return m_folder; }
    // Opens folder; false (nothing changes) when it is not a folder that can be read. A folder
    // that does not answer within the bound opens empty, and status() says why.
    bool setFolder(const QString &folder);
    // Why the open folder shows as it does, when that needs saying; else empty.
    QString status() const { return m_status; }
    // The path down to the open folder, "/" first, the open folder last.
    QStringList folderChain() const;
    // The open folder's subfolders, by name.
    QStringList subfolders() const { return m_subfolders; }

    // The file list: names without folder, by name.
    int fileCount() const { return int(m_files.size()); }
    QString fileName(int i) const { return m_files.at(i); }
    bool isSelected(int i) const;
    void setSelected(int i, bool value);
    QStringListModel &fileModel() { return m_fileModel; }
    QItemSelectionModel &fileSelection() { return m_fileSelection; }

    // Handlers: a drive chosen in the drive box; a folder opened in the folder list.
    void chooseDrive(int index);
    void openFolder(const QString &folder);
    // Every file's selected flag ← value.
    void setAllFilesSelected(bool value);

signals:
    // Folder, drive, subfolders and files changed: the widgets show them again.
    void changed();

private:
    Dialogs &m_dialogs;
    StallGuards &m_guards;
    QList<Drive> m_drives;
    int m_drive = -1;
    QString m_folder;
    QStringList m_subfolders;
    QStringList m_files;
    QString m_status;
    QStringListModel m_fileModel;
    QItemSelectionModel m_fileSelection { &m_fileModel };
};
