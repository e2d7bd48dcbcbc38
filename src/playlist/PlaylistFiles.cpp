#include "playlist/PlaylistFiles.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/SettingsKeys.h"
#include "app/UiHooks.h"
#include "platform/ByteFiles.h"
#include "platform/CommandInterpreter.h"
#include "platform/Dialogs.h"
#include "platform/PathCodec.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistModel.h"
#include "playlist/RecentLists.h"

#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char *CommandFileName = "#!~.Bat";

bool endsWithCI(const QString &s, const char *tail)
{
    return s.endsWith(QLatin1String(tail), Qt::CaseInsensitive);
}

QStringList findFiles(const QString &path)
{
    QStringList found;
    const QByteArray exact = PathCodec::encodePath(path);
    struct stat st
    {
    };
    if (::stat(exact.constData(), &st) == 0)
        found << path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString dir = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    DIR *d = ::opendir(dir.isEmpty() ? "." : PathCodec::encodePath(dir).constData());
    if (!d)
        return found;
    while (dirent *e = ::readdir(d)) {
        const QString n = PathCodec::decodePath(QByteArray(e->d_name));
        if (n != name && n.compare(name, Qt::CaseInsensitive) == 0)
            found << dir + n;
    }
    ::closedir(d);
    return found;
}
} // namespace

PlaylistFiles::PlaylistFiles(AppState &state, UiHooks &ui, Dialogs &dialogs, PlaylistModel &model,
    Playlist &playlist, AppSettings &appSettings, RecentLists &recent)
    : m_state(state)
    , m_ui(ui)
    , m_dialogs(dialogs)
    , m_model(model)
    , m_playlist(playlist)
    , m_appSettings(appSettings)
    , m_recent(recent)
{
}

QString PlaylistFiles::statePath(const QString &listPath)
{
    return listPath.chopped(qMin<qsizetype>(3, listPath.size())) + QLatin1String("Npi");
}

QString PlaylistFiles::backupPath(const QString &listPath)
{
    return listPath.chopped(qMin<qsizetype>(3, listPath.size())) + QLatin1String("Bak");
}

QString PlaylistFiles::commandFilePath() const
{
    return m_state.homeFolder + QLatin1String(CommandFileName);
}

bool PlaylistFiles::namesList(const QString &listPath)
{
    // At least one character of name before the four of the extension.
    return Playlist::fileNameOf(listPath).size() > 4;
}

QString PlaylistFiles::findFile(const QString &path)
{
    const QStringList f = findFiles(path);
    return f.isEmpty() ? QString() : f.first();
}

int PlaylistFiles::writeWhole(const QString &path, const QByteArray &bytes)
{
    return ByteFiles::writeWhole(PathCodec::encodePath(path), bytes);
}

bool PlaylistFiles::isBusy(int error)
{
    return error == EBUSY || error == ETXTBSY || error == EAGAIN || error == EWOULDBLOCK;
}

QString PlaylistFiles::busyMessage()
{
    return QStringLiteral("A file has been busy for 5 attempts to open it.");
}

QString PlaylistFiles::stateBusyMessage()
{
    return QStringLiteral(
        ".Npi file has been opened by another file.\r\nPress OK to try again or Cancel to end the program.");
}

QString PlaylistFiles::tooLongMessage()
{
    return QStringLiteral(
        "The playlist holds more songs than the %1 a list can show; only the first %1 are "
        "shown.\r\nIts file is kept as it is: Save As with a new name saves the songs shown.")
        .arg(PlaylistModel::MaxEntries);
}

QString PlaylistFiles::stateUnwritableMessage(const QString &path, int error)
{
    return QStringLiteral("The state file of the playlist cannot be written:\r\n%1\r\n%2\r\nPlaying goes on "
                          "without it.")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

QString PlaylistFiles::backupFailedMessage()
{
    return QStringLiteral(
        "The backup of the playlist could not be made.\r\nThe playlist is saved without a new backup.");
}

void PlaylistFiles::applyState(const PlaylistFormat::State &st)
{
    m_state.currentSong = st.currentSong;
    m_state.songLength = st.songLength;
    m_state.songPosition = st.songPosition;
}

void PlaylistFiles::loadList()
{
    AppState &s = m_state;
    m_appSettings.write(Keys::ErrorsLoading.section, Keys::ErrorsLoading.key, QLatin1String(Keys::True));
    m_model.clear();

    // The list's songs come from the list file, else from its backup.
    bool fromBackup = false;
    bool loaded = false;
    QByteArray bytes;
    QString file = findFile(s.currentListPath);
    if (file.isEmpty() && endsWithCI(s.currentListPath, "NPL")) {
        file = findFile(backupPath(s.currentListPath));
        fromBackup = !file.isEmpty();
    }
    if (file.isEmpty()) {
        if (s.currentListPath.isEmpty())
            m_dialogs.message(QStringLiteral(
                "Welcome user, please enter a name for your first playlist or choose one to open."));
        else
            m_dialogs.message(
                QStringLiteral("Npl and Bak files not found.\r\nPlease choose another one to open."));
        if (endsWithCI(s.currentListPath, "BAK"))
            s.currentListPath = s.currentListPath.chopped(3) + QLatin1String("Npl");
        m_recent.forgetList(s.currentListPath);
        m_ui.showOpener(false);
        m_ui.hideMainWindow();
    } else if (const int err = ByteFiles::readAll(PathCodec::encodePath(file), bytes); err != 0) {
        // The songs are still on disk: say so, and never overwrite them from the empty view.
        m_unreadable = s.currentListPath;
        m_dialogs.message(QStringLiteral("The playlist could not be read:\r\n%1\r\n%2")
                              .arg(file, QString::fromLocal8Bit(std::strerror(err))));
    } else {
        loaded = true;
        m_unreadable.clear();
        // The songs into the view, as many as it holds.
        const QStringList paths = PlaylistFormat::parseList(bytes);
        if (paths.size() > PlaylistModel::MaxEntries) {
            // The view holds only the first part: a save would cut the rest off the file, and the
            // save after it off the backup. The file is kept as the unreadable one is.
            m_unreadable = s.currentListPath;
            m_model.append(paths);
            m_dialogs.message(tooLongMessage(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        } else {
            m_playlist.appendPaths(paths);
        }
    }

    if (loaded) {
        // The current song and where it stands, from the state file, recreated when missing or
        // damaged.
        std::optional<PlaylistFormat::State> st;
        const QString stateFile = findFile(statePath(s.currentListPath));
        if (!stateFile.isEmpty() && ByteFiles::readAll(PathCodec::encodePath(stateFile), bytes) == 0)
            st = PlaylistFormat::parseState(bytes);
        if (!st) {
            m_dialogs.message(QStringLiteral("Npi file not found or corrupt, recreating it"));
            writeWhole(statePath(s.currentListPath), PlaylistFormat::recreatedState());
            s.cleanClose = true;
            st = PlaylistFormat::State {};
        }
        applyState(*st);

        // A list read from its backup gets its list file back.
        if (fromBackup) {
            m_dialogs.message(QStringLiteral(".Npl file not found.\r\nUsing backup file."));
            if (namesList(s.currentListPath) && m_unreadable != s.currentListPath) {
                saveListState();
                writeListTo(s.currentListPath);
            }
        }
    }

    // The count and the song line show the loaded list, and the mark of a load under way goes.
    m_playlist.showListCount();
    m_playlist.showCurrentSong();
    m_appSettings.write(Keys::ErrorsLoading.section, Keys::ErrorsLoading.key, QLatin1String(Keys::False));
}

void PlaylistFiles::saveList()
{
    AppState &s = m_state;
    if (!namesList(s.currentListPath))
        return;
    saveListState();
    bool backup = true;
    if (endsWithCI(s.currentListPath, "BAK")) {
        s.currentListPath = s.currentListPath.chopped(3) + QLatin1String("Npl");
        backup = false;
    }
    if (!m_unreadable.isEmpty() && m_unreadable == s.currentListPath)
        return;
    if (backup && !makeBackup())
        m_dialogs.message(backupFailedMessage());
    writeListTo(s.currentListPath);
}

void PlaylistFiles::writeListTo(const QString &listPath)
{
    const QByteArray bytes = PlaylistFormat::formatList(m_model.paths());
    // A list file that is a symbolic link (into a synced folder, say) stays one: the file it
    // points to is replaced.
    const QByteArray target = ByteFiles::finalTarget(PathCodec::encodePath(listPath));
    int err = 0;
    if (retrying([&] { return ByteFiles::writeWhole(target, bytes); }, &err) == Step::Failed)
        m_dialogs.message(QStringLiteral("The playlist could not be saved:\r\n%1\r\n%2")
                              .arg(listPath, QString::fromLocal8Bit(std::strerror(err))));
}

bool PlaylistFiles::makeBackup()
{
    const QString list = m_state.currentListPath;
    const QString backup = backupPath(list);
    const QString command = commandFilePath();
    const QByteArray commandBytes = PathCodec::encodePath(command);

    // The actual list file may differ in letter case; every old backup goes, whatever its case.
    // A name that is a symbolic link stays one: the rotation acts on the file it points to, as
    // the save that follows does.
    QString listFile = findFile(list);
    if (listFile.isEmpty())
        listFile = list;
    QList<QByteArray> oldBackups;
    for (const QString &b : findFiles(backup))
        oldBackups << ByteFiles::finalTarget(PathCodec::encodePath(b));
    const QByteArray script
        = PlaylistFormat::commandFile(oldBackups, ByteFiles::finalTarget(PathCodec::encodePath(listFile)),
            ByteFiles::finalTarget(PathCodec::encodePath(backup)), commandBytes);
    int err = 0;
    const Step written = retrying([&] { return ByteFiles::writeWhole(commandBytes, script); }, &err);
    if (written == Step::Cancelled)
        return true; // the user chose to go on without a backup
    if (written == Step::Failed)
        return false;

    const pid_t pid = CommandInterpreter::start(commandBytes);
    if (pid < 0)
        return false;
    // Waits for the command file's process itself, at most the bound: a list on a share that
    // stopped answering holds its mv, not the window. Once it has ended, its last step must have
    // run: the command file's first line is then "*".
    if (!CommandInterpreter::waitFor(pid, m_backupTimeLimitMs)) {
        CommandInterpreter::abandon(pid);
        return false;
    }
    QByteArray start;
    return ByteFiles::readAll(commandBytes, start) == 0 && PlaylistFormat::rotationDone(start);
}

void PlaylistFiles::saveListState()
{
    const AppState &s = m_state;
    if (s.currentListPath != m_stateFor) {
        m_stateFor = s.currentListPath;
        m_stateNamesList = namesList(s.currentListPath);
        m_stateBytes = PathCodec::encodePath(statePath(s.currentListPath));
        m_stateUnwritable = false;
    }
    if (!m_stateNamesList)
        return;
    const QByteArray bytes = PlaylistFormat::formatState({ s.currentSong, s.songLength, s.songPosition });
    int failures = 0;
    for (;;) {
        const int err = m_stateFile.write(m_stateBytes, bytes);
        if (err == 0) {
            m_stateUnwritable = false;
            return;
        }
        if (!isBusy(err)) {
            // Trying again at once cannot mend a folder in its place, a missing permission or a
            // read-only file system: said once, and playing goes on without the file. Every call
            // still tries, so it is written again as soon as it can be, and asked about anew.
            if (!m_stateUnwritable) {
                m_stateUnwritable = true;
                m_dialogs.message(stateUnwritableMessage(statePath(s.currentListPath), err));
            }
            return;
        }
        if (++failures % 5 != 0)
            continue;
        const auto answer = m_dialogs.message(stateBusyMessage(), {}, Dialogs::Buttons::OkCancel);
        if (answer == Dialogs::Answer::Cancel) {
            if (m_ui.endProgram)
                m_ui.endProgram();
            return;
        }
    }
}

void PlaylistFiles::waitOneSecond()
{
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
}

PlaylistFiles::Step PlaylistFiles::retrying(const std::function<int()> &op, int *lastError)
{
    int busy = 0;
    bool retriedOther = false;
    for (;;) {
        const int err = op();
        *lastError = err;
        if (err == 0)
            return Step::Done;
        if (!isBusy(err)) {
            if (retriedOther)
                return Step::Failed;
            retriedOther = true;
            continue;
        }
        retriedOther = false;
        if (++busy < 5) {
            waitOneSecond();
            continue;
        }
        if (m_dialogs.message(busyMessage(), {}, Dialogs::Buttons::RetryCancel) != Dialogs::Answer::Retry)
            return Step::Cancelled;
        busy = 0;
    }
}
