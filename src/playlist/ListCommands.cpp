#include "playlist/ListCommands.h"

#include "app/AppState.h"
#include "app/Fixed4.h"
#include "app/LongCommand.h"
#include "app/UiHooks.h"
#include "platform/Dialogs.h"
#include "platform/MediaPlayer.h"
#include "platform/PathCodec.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"
#include "playlist/RecentLists.h"

#include <QCollator>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {
constexpr const char *ListExtension = ".Npl";
// Room for the extension and for the temporary name a save writes beside the list, under the
// usual 255-byte limit of a file name.
constexpr int MaxNameBytes = 200;
} // namespace

ListCommands::ListCommands(AppState &state, UiHooks &ui, Dialogs &dialogs, PlaylistModel &model,
    MediaPlayer &player, Playlist &playlist, LongCommand &longCommand, PlaylistFiles &files,
    RecentLists &recent)
    : m_state(state)
    , m_ui(ui)
    , m_dialogs(dialogs)
    , m_model(model)
    , m_player(player)
    , m_playlist(playlist)
    , m_longCommand(longCommand)
    , m_files(files)
    , m_recent(recent)
{
}

QString ListCommands::listNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Please enter a name for the list.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" cannot be used as a list name.").arg(name);
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("A list name cannot hold \"/\".\r\nLists are kept in the program's folder.");
    // NUL cannot be in a file name; the other control characters would break the line-based
    // files that keep list names.
    if (std::any_of(
            name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return QStringLiteral("A list name cannot hold control characters.");
    if (PathCodec::encodePath(name).size() > MaxNameBytes)
        return QStringLiteral("That list name is too long.");
    return {};
}

QStringList ListCommands::listFiles(const QString &folder)
{
    QStringList names;
    const QByteArray dirBytes = PathCodec::encodePath(folder);
    DIR *dir = opendir(dirBytes.constData());
    if (!dir)
        return names;
    while (const dirent *e = readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.size() <= 4 || !name.right(4).toLower().endsWith(".npl"))
            continue;
        // Only files: a folder named like a list cannot be opened as one.
        struct stat st;
        const QByteArray full = dirBytes + (dirBytes.endsWith('/') ? "" : "/") + name;
        if (stat(full.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.append(PathCodec::decodePath(name));
    }
    closedir(dir);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(),
        [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return names;
}

QString ListCommands::listPath(const QString &name) const
{
    return m_state.homeFolder + name + QLatin1String(ListExtension);
}

bool ListCommands::refuseName(const QString &name)
{
    const QString problem = listNameProblem(name);
    if (problem.isEmpty())
        return false;
    m_dialogs.message(problem, {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
    return true;
}

bool ListCommands::keepExistingList(const QString &name, const QString &path)
{
    // The old songs would be left only in the backup, which the next save replaces.
    struct stat info = {};
    if (::stat(PathCodec::encodePath(path).constData(), &info) != 0)
        return false;
    return m_dialogs.message(QStringLiteral("The list %1 already exists. Replace it?").arg(name), {},
               Dialogs::Buttons::YesNoDefaultNo, Dialogs::Icon::Question)
        != Dialogs::Answer::Yes;
}

void ListCommands::consultKeepHidden()
{
    if (keepMainHidden)
        keepMainHidden = false;
    else
        m_ui.showMainWindow();
}

void ListCommands::moveMainBack()
{
    m_ui.moveMainWindow(m_state.windowLeft, m_state.windowTop);
}

void ListCommands::askNewList()
{
    m_ui.showSaver(true);
    m_ui.hideMainWindow();
}

void ListCommands::askListToOpen()
{
    m_ui.showOpener(true);
    m_ui.hideMainWindow();
}

void ListCommands::askListToSave()
{
    m_ui.hideMainWindow();
    m_ui.showSaver(false);
}

void ListCommands::clearList()
{
    const auto answer = m_dialogs.message(QStringLiteral("Really clear the list?"), QStringLiteral("Danger!"),
        Dialogs::Buttons::YesNo, Dialogs::Icon::Warning);
    if (answer != Dialogs::Answer::Yes)
        return;
    m_model.clear();
    m_playlist.showListCount();
}

void ListCommands::selectAllEntries()
{
    m_playlist.selectAll(true);
}

void ListCommands::deselectAllEntries()
{
    m_playlist.selectAll(false);
}

void ListCommands::settleCurSong()
{
    AppState &s = m_state;
    Playlist &playlist = m_playlist;
    const int n = playlist.count();
    if (n == 0)
        s.currentSong = -1;
    else if (s.currentSong > n - 1)
        s.currentSong = 0;
    if (s.currentSong >= 0 && s.currentSong < n)
        playlist.setCurrent(s.currentSong);
}

bool ListCommands::openChosenList(const QString &fileName)
{
    // Nothing chosen: nothing to open, and the window stays.
    if (fileName.isEmpty())
        return false;
    // Not while a long command works on the list it would replace; the window stays.
    if (m_longCommand.refuse(m_dialogs))
        return false;
    AppState &s = m_state;
    MediaPlayer &player = m_player;
    m_files.saveList();
    s.currentListPath = s.homeFolder + fileName;
    consultKeepHidden();
    moveMainBack();
    m_files.loadList();
    settleCurSong();
    player.setFileName(m_playlist.showCurrentSong());
    if (s.defaultPlay == 0 || s.defaultPlay == 1) {
        if (Fixed4::fromDouble(player.duration()) == s.songLength)
            player.setCurrentPosition(s.songPosition.toDouble());
    } else {
        player.pause();
    }
    // Pressing Play when it is already pressed runs nothing.
    pressPlayUnlessPressed();
    m_recent.moveCurrentListToTop();
    m_ui.updateTrayTooltip();
    if (!s.inTray)
        m_ui.showMainWindow();
    return true;
}

bool ListCommands::createNewList(const QString &name)
{
    if (refuseName(name) || m_longCommand.refuse(m_dialogs) || keepExistingList(name, listPath(name)))
        return false;
    // The list being left keeps its unsaved changes.
    m_files.saveList();
    m_state.currentListPath = listPath(name);
    m_model.clear();
    m_playlist.showListCount();
    m_files.saveList();
    m_recent.moveCurrentListToTop();
    consultKeepHidden();
    moveMainBack();
    return true;
}

void ListCommands::cancelOpen()
{
    consultKeepHidden();
    moveMainBack();
}

bool ListCommands::saveChosenList(SaveOption option, bool saveEnabled, const QString &name)
{
    // New empties the list: not while a long command works on it.
    if (!saveEnabled && m_longCommand.refuse(m_dialogs))
        return false;
    if (option == SaveOption::SaveAs) {
        if (refuseName(name))
            return false;
        // Saving the current list under its own name replaces nothing of another list.
        const QString path = listPath(name);
        if ((!saveEnabled || path != m_state.currentListPath) && keepExistingList(name, path))
            return false;
        // New empties the view below: the list being left keeps its unsaved changes.
        if (!saveEnabled)
            m_files.saveList();
        m_state.currentListPath = path;
        m_recent.moveCurrentListToTop();
    }
    if (!saveEnabled) {
        m_model.clear();
        m_playlist.showListCount();
    }
    m_files.saveList();
    m_ui.showMainWindow();
    moveMainBack();
    return true;
}

void ListCommands::cancelSave()
{
    m_ui.showMainWindow();
}
