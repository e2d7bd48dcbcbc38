#pragma once

#include "platform/RewrittenFile.h"
#include "playlist/PlaylistFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AppSettings;
struct AppState;
class Dialogs;
class Playlist;
class PlaylistModel;
class RecentLists;
struct UiHooks;

// The list file (".Npl"), the state file (".Npi") and the backup (".Bak") of the current list.
class PlaylistFiles
{
public:
    PlaylistFiles(AppState &state, UiHooks &ui, Dialogs &dialogs, PlaylistModel &model, Playlist &playlist,
        AppSettings &appSettings, RecentLists &recent);

    void loadList();
    void saveList();
    void saveListState();

    // Names formed from a list file path.
    static QString statePath(const QString &listPath);
    static QString backupPath(const QString &listPath);
    QString commandFilePath() const;
    // False for a path with no list name before its extension: such a list is never saved.
    static bool namesList(const QString &listPath);
    // The existing file whose name matches path's without regard to letter case (path itself
    // when it exists); empty when there is none.
    static QString findFile(const QString &path);

    // Writes bytes to path whole: a temporary file beside it, renamed over it. 0 or errno.
    static int writeWhole(const QString &path, const QByteArray &bytes);
    // errno values that mean another program has the file in use.
    static bool isBusy(int error);

    static QString busyMessage();
    static QString stateBusyMessage();
    static QString backupFailedMessage();
    // Said once when a list's songs are more than the view holds.
    static QString tooLongMessage();
    // Said once when the state file fails for a reason that retrying cannot mend.
    static QString stateUnwritableMessage(const QString &path, int error);

    // How long saveList waits for the command file's process to end: its rm and mv take a few
    // milliseconds, and a list on a share that stopped answering is saved without a new backup.
    static constexpr int BackupTimeLimitMs = 5000;
    void setBackupTimeLimitMs(int ms) { m_backupTimeLimitMs = ms; }

private:
    enum class Step { Done, Cancelled, Failed };
    // Runs op (0 or errno) with the busy-file retries: one-second waits letting events run,
    // the question after five; any other failure is retried once at once.
    Step retrying(const std::function<int()> &op, int *lastError);
    void waitOneSecond();
    bool makeBackup();
    void writeListTo(const QString &listPath);
    void applyState(const PlaylistFormat::State &st);

    AppState &m_state;
    UiHooks &m_ui;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
    Playlist &m_playlist;
    AppSettings &m_appSettings;
    RecentLists &m_recent;
    int m_backupTimeLimitMs = BackupTimeLimitMs;
    // saveListState runs on every tick: the state file's name is worked out once per list.
    QString m_stateFor;
    QByteArray m_stateBytes; // the state file path, encoded
    bool m_stateNamesList = false;
    RewrittenFile m_stateFile;
    bool m_stateUnwritable = false; // said so; nothing more until a write succeeds
    // A list file that exists but could not be read, or that holds more songs than the view:
    // never overwritten from the view.
    QString m_unreadable;
};
