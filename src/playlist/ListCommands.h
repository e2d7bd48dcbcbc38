#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct AppState;
class Dialogs;
class LongCommand;
class MediaPlayer;
class Playlist;
class PlaylistFiles;
class PlaylistModel;
class RecentLists;
struct UiHooks;

// What the List menu and the Open and Save windows do. The windows are thin: they pass what
// their controls hold and close when a command says it is done.
class ListCommands
{
public:
    enum class SaveOption { None, Save, SaveAs };

    ListCommands(AppState &state, UiHooks &ui, Dialogs &dialogs, PlaylistModel &model, MediaPlayer &player,
        Playlist &playlist, LongCommand &longCommand, PlaylistFiles &files, RecentLists &recent);

    // The List menu's own items.
    void askNewList();
    void askListToOpen();
    void askListToSave();
    void clearList();
    void selectAllEntries();
    void deselectAllEntries();

    // Keep-hidden flag of the Open window: set by the tray's "Open List", so that closing the
    // window leaves the main window in the notification area. Cleared when the window opens.
    bool Check1 = false;
    void openerOpened() { Check1 = false; }

    // Open window. Each returns true when the window is to close.
    bool openChosenList(const QString &fileName);
    bool createNewList(const QString &name);
    void cancelOpen();

    // Save window: the option chosen, whether "Save" is enabled (false when opened by New)
    // and the typed name. Returns true when the window is to close.
    bool saveChosenList(SaveOption option, bool saveEnabled, const QString &name);
    void cancelSave();

    // After a list was loaded: currentSong -1 for an empty list, 0 when past the end; the song
    // becomes the view's current entry.
    void settleCurSong();

    // Why a typed list name cannot be used, or "" when it can. A list is a file in the home
    // folder and nowhere else.
    static QString listNameProblem(const QString &name);
    // The file names of the lists in folder ("*.npl" in any letter case), sorted.
    static QStringList listFiles(const QString &folder);
    // The list file of a typed name.
    QString listPath(const QString &name) const;

    // Presses the transport's Play button unless it is already pressed (the session wires it).
    std::function<void()> pressPlayUnlessPressed = [] {};

private:
    bool refuseName(const QString &name);
    // True when a list file stands at path and the user does not want it replaced.
    bool keepExistingList(const QString &name, const QString &path);
    void consultKeepHidden();
    void moveMainBack();

    AppState &m_state;
    UiHooks &m_ui;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
    MediaPlayer &m_player;
    Playlist &m_playlist;
    LongCommand &m_longCommand;
    PlaylistFiles &m_files;
    RecentLists &m_recent;
};
