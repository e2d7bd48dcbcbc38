#pragma once

#include "app/Fixed4.h"
#include "platform/RewrittenFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Core;

// The file formats, bytes in and bytes out, so that they can be tested without any I/O.
namespace PlaylistFormat {

// The list file: one path per line. Empty lines are skipped, a line of blanks is an entry;
// CRLF, LF and CR all end a line. Paths keep undecodable bytes (PathCodec).
QStringList parseList(const QByteArray &bytes);
// One path per line, each ended by CRLF.
QByteArray formatList(const QStringList &paths);

struct State
{
    qint16 CurSong = 0;
    Fixed4 SongLen;
    Fixed4 SongPos;
    friend bool operator==(const State &, const State &) = default;
};

// The state file's three lines; nullopt when the file is damaged (fewer than three lines, a
// line that does not begin with a number, a first line outside a 16-bit integer).
std::optional<State> parseState(const QByteArray &bytes);
// Each number with a blank before it (a minus sign in its place when negative) and one after.
QByteArray formatState(const State &state);
// The state file that replaces a missing or damaged one.
QByteArray recreatedState();

// The four sh steps that turn the list file into the backup and then overwrite the command
// file with "*". oldBackups: every existing name of the backup (letter case may differ).
QByteArray commandFile(const QList<QByteArray> &oldBackups, const QByteArray &listFile,
    const QByteArray &backup, const QByteArray &commandFilePath);
// True when the command file's first line, blanks trimmed, is "*": the rotation has run.
bool rotationDone(const QByteArray &commandFileStart);

} // namespace PlaylistFormat

// The list file (".Npl"), the state file (".Npi") and the backup (".Bak") of the current list.
class PlaylistFiles
{
public:
    explicit PlaylistFiles(Core &core);

    void LdList();
    void SavList();
    void SavList2();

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

    // How long SavList waits for the command file's process (tests shorten it).
    void setBackupTimeLimitMs(int ms) { m_backupTimeLimitMs = ms; }

private:
    enum class Step { Done, Cancelled, Failed };
    // Runs op (0 or errno) with the busy-file retries: one-second waits letting events run,
    // the question after five; any other failure is retried once at once.
    Step retrying(const std::function<int()> &op, int *lastError);
    void waitOneSecond();
    bool makeBackup();
    void saveList(const QString &listPath);
    void applyState(const PlaylistFormat::State &st);

    Core &m_core;
    int m_backupTimeLimitMs = 10000;
    // SavList2 runs on every tick: the state file's name is worked out once per list.
    QString m_stateFor;
    QByteArray m_stateBytes; // the state file path, encoded
    bool m_stateNamesList = false;
    RewrittenFile m_stateFile;
    // A list file that exists but could not be read: never overwritten from an empty view.
    QString m_unreadable;
};
