/*
 * Moves songs from the browser's folder into the playlist and selected songs out of it, if wished
 * onto the ban list. Additions go through addSongs, which filters the paths, appends the rest in
 * one call and counts refusals in m_refused; the count is said at once or, while m_holding is
 * above zero, when the last HoldRefusals ends. Removing selected songs also shifts the current
 * song's number in AppState before the playlist's numbering and display are refreshed.
 */
#include "tools/AddRemove.h"

#include "app/AppState.h"
#include "app/UiHooks.h"
#include "banlist/BanList.h"
#include "platform/Dialogs.h"
#include "platform/SongTypes.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistModel.h"
#include "tools/Browser.h"

const char *const AddRemove::CannotRemoveMessage = "Cannot remove song currently playing.";
const char *const AddRemove::AddToBanQuestion = "Add songs to ban list?";

AddRemove::AddRemove(AppState &state, UiHooks &ui, Dialogs &dialogs, PlaylistModel &model, Playlist &playlist,
    BanList &ban, StallGuards &guards)
    : m_state(state)
    , m_ui(ui)
    , m_dialogs(dialogs)
    , m_model(model)
    , m_playlist(playlist)
    , m_ban(ban)
    , m_browser(std::make_unique<Browser>(dialogs, guards))
{
    // Settings and start-up reach the browser's folder through these.
}

// Defined here, where Browser is a complete type: unique_ptr must delete it, and the header has
// just a forward declaration.
AddRemove::~AddRemove() = default;

void AddRemove::addSelectedFiles()
{
    Browser &b = *m_browser;
    const QString folder = b.folder();
    const int n = b.fileCount();
    QStringList selected;
    for (int i = 0; i < n; ++i)
        if (b.isSelected(i))
            selected.append(SongTypes::songPath(folder, b.fileName(i)));
    addSongs(selected);
}

int AddRemove::addSongs(const QStringList &paths)
{
    QStringList allowed;
    int refused = 0;
    for (const QString &path : paths) {
        // A NUL ends the name for the system: the list would name a file the check never saw.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')) || path.contains(QChar(0)))
            ++refused;
        else if (m_ban.mayAdd(path))
            allowed.append(path);
    }
    // Appended together: a full playlist refuses the rest with one message.
    const int added = allowed.isEmpty() ? 0 : m_playlist.appendPaths(allowed);
    m_playlist.showListCount();
    // Refusals add up across calls, so three folders refusing 1, 0 and 2 paths under one
    // HoldRefusals end in a single message for 3.
    m_refused += refused;
    if (m_holding == 0)
        sayRefused();
    return added;
}

QString AddRemove::lineBreakMessage(int refused)
{
    if (refused == 1)
        return QStringLiteral(
            "1 song was not added: its file name holds a line break, which a playlist file cannot keep.");
    return QStringLiteral(
        "%1 songs were not added: their file names hold line breaks, which a playlist file cannot keep.")
        .arg(refused);
}

void AddRemove::sayRefused()
{
    if (m_refused == 0)
        return;
    const int refused = m_refused;
    // Zeroed before the dialog opens, so refusals counted while it is up start a new total and
    // none is said twice.
    m_refused = 0;
    m_dialogs.message(lineBreakMessage(refused), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

AddRemove::HoldRefusals::HoldRefusals(AddRemove &adder)
    : m_adder(adder)
{
    ++m_adder.m_holding;
}

AddRemove::HoldRefusals::~HoldRefusals()
{
    if (--m_adder.m_holding == 0)
        m_adder.sayRefused();
}

void AddRemove::HoldRefusals::dropUnsaid()
{
    m_adder.m_refused = 0;
}

void AddRemove::setAllFilesSelected(bool value)
{
    m_browser->setAllFilesSelected(value);
}

void AddRemove::banSelectedFiles()
{
    Browser &b = *m_browser;
    const QString folder = b.folder();
    const int n = b.fileCount();
    for (int i = 0; i < n; ++i)
        if (b.isSelected(i))
            m_ban.addToBanList(SongTypes::songPath(folder, b.fileName(i)));
}

void AddRemove::addAllFiles()
{
    setAllFilesSelected(true);
    addSelectedFiles();
    setAllFilesSelected(false);
}

void AddRemove::runDirectoryMenuItem(int index)
{
    switch (index) {
    case 0:
        addSelectedFiles();
        break;
    case 1:
        addAllFiles();
        break;
    case 3:
        banSelectedFiles();
        break;
    case 5:
        setAllFilesSelected(true);
        break;
    case 6:
        setAllFilesSelected(false);
        break;
    default:
        break; // 8, the media search, belongs to its own window
    }
}

void AddRemove::addChosenFile()
{
    addSelectedFiles();
}

void AddRemove::removeCurrentEntry()
{
    // The view's current row decides what goes, not AppState's currentSong, so the crash check
    // calls setCurrent first. A negative row means nothing is current.
    const int row = m_playlist.current();
    if (row >= 0)
        m_model.removeAt(row);
}

// The current song stays in the list, with a message, and entries removed above it lower
// currentSong so that it still names the same song. With currentSong 5 and rows 2, 5 and 7
// selected, 7 goes without a shift, 5 is kept and 2 makes it 4.
void AddRemove::removeSelectedEntries(bool addToBan)
{
    Playlist &pl = m_playlist;
    AppState &s = m_state;
    const QList<int> selected = pl.selectedRows();
    int scrollTarget = 0;
    bool removedAny = false;
    QList<int> rows;
    QStringList banned;
    // From the last entry to the first, as one pass: the rows go in one model change at the
    // end, which keeps a full list fast, with the same result as removing them one by one.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const int i = *it;
        if (i == s.currentSong) {
            m_dialogs.message(
                QLatin1String(CannotRemoveMessage), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Information);
            continue;
        }
        // Depends on walking downwards: going up with currentSong 5 and rows 3 and 4, removing 3
        // would make it 4, and row 4 would then be mistaken for the current song.
        if (i < s.currentSong)
            --s.currentSong;
        if (!removedAny) {
            scrollTarget = i;
            removedAny = true;
        }
        if (addToBan)
            banned.append(m_model.path(i));
        rows.append(i);
    }
    if (addToBan)
        m_ban.appendUnchecked(banned);
    m_model.removeRowsSet(rows);
    pl.showListCount();
    pl.renumberEntries();
    pl.showCurrentSong();
    // The target is the highest removed row, pulled back to the new last one: removing rows 8 and
    // 9 of 10 gives 9, then 7. An emptied list gives -1 and does not scroll.
    if (scrollTarget >= pl.count())
        scrollTarget = pl.count() - 1;
    if (scrollTarget >= 0)
        m_ui.scrollPlaylistTo(scrollTarget);
}

void AddRemove::askAndRemoveSelectedSongs()
{
    switch (m_dialogs.message(
        QLatin1String(AddToBanQuestion), {}, Dialogs::Buttons::YesNoCancel, Dialogs::Icon::Question)) {
    case Dialogs::Answer::Yes:
        removeSelectedEntries(true);
        break;
    case Dialogs::Answer::No:
        removeSelectedEntries(false);
        break;
    default:
        break;
    }
}
