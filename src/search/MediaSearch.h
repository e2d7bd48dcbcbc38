#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class AddRemove;
struct AppState;
class Dialogs;
class DuplicateCheck;
class LongCommand;
class Playlist;
class PlaylistModel;
struct UiHooks;
class StallGuard;

// "Search Computer For Media": walks the drives the user picks, depth first in the folder
// list's order, and appends every media file the file list would show. The walk reads the
// file system itself rather than moving the browser, on a thread of its own: the window stays
// responsive, a folder that does not answer within the bound is passed over with everything on
// its mount, and the search can be stopped at its next step. It stays on the drive's file system,
// never follows a symbolic link to a folder, and skips a folder it cannot read.
class MediaSearch : public QObject
{
    Q_OBJECT
public:
    // The status line is redrawn at most this often, so that many small folders cost little.
    static constexpr int StatusIntervalMs = 33;

    MediaSearch(AppState &state, UiHooks &ui, Dialogs &dialogs, PlaylistModel &model, Playlist &playlist,
        LongCommand &longCommand, AddRemove &addRemove, DuplicateCheck &dupCheck, StallGuard &walks);
    ~MediaSearch() override;

    // The whole command: the questions, then the drives one after the other, each walked while
    // the event loop runs, then the window put back. Returns once the first walk has begun (or
    // the command has ended); finished() tells its end.
    void searchDrives();
    // Searches folder and every folder below it, as part of the running command.
    void searchFolder(const QString &folder);
    bool running() const { return m_running; }
    // Ends the command at its next step: the walk is left, and everything the command restores
    // at its end (menus, frames, status line, the ban flags, notBusy) is restored before this
    // returns. No duplicate check runs after a stop.
    void stop();

    static QString driveQuestion(const QString &driveText);
    // A folder whose own files are not added (its subfolders still are): the recycle folders
    // by name and the desktop's trash. folder ends with a separator.
    static bool addsNoFilesOfItsOwn(const QString &folder);

signals:
    // The folder the walk has reached, as the status line names it.
    void searching(const QString &folder);
    void finished();

private:
    struct Walk;
    void askNextDrive();
    void walkEnded();
    void takeFolders();
    void watchWalker();
    void startWalker();
    void end(bool completed);

    AppState &m_state;
    UiHooks &m_ui;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
    Playlist &m_playlist;
    LongCommand &m_longCommand;
    AddRemove &m_addRemove;
    DuplicateCheck &m_dupCheck;
    StallGuard &m_walks;
    bool m_running = false;
    bool m_full = false; // the playlist is full: no further folder or drive
    bool m_checkDuplicates = false;
    bool m_taking = false;
    QList<QString> m_drives;
    QList<QString> m_driveTexts;
    int m_nextDrive = 0;
    std::shared_ptr<Walk> m_walk;
    // Looks at the walk's thread while a drive is walked: one stuck on a folder longer than the
    // bound is left behind and a new one goes on.
    QTimer m_watch;
    QString m_status;
    QElapsedTimer m_sinceStatus;
    struct Refusals;
    std::unique_ptr<Refusals> m_refusals;
};
