#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class Browser;
struct AppState;
class BanList;
class Dialogs;
class Playlist;
class PlaylistModel;
struct StallGuards;
struct UiHooks;

// Adding songs from the directory browser and removing selected songs from the playlist.
class AddRemove
{
public:
    AddRemove(AppState &state, UiHooks &ui, Dialogs &dialogs, PlaylistModel &model, Playlist &playlist,
        BanList &ban, StallGuards &guards);
    ~AddRemove();

    // The directory browser whose selected files addSelectedFiles adds.
    Browser &browser() { return *m_browser; }

    // Appends every selected file of the browser that mayAdd allows (through addSongs).
    void addSelectedFiles();
    // Every adder's way into the playlist (the browser, the media search, files named on the
    // command line): appends, in order, the paths that mayAdd allows, and refreshes the count.
    // A name holding a line break cannot be kept by the list file, one path a line: such paths
    // are refused without asking mayAdd, and one message says how many. Returns how many were
    // appended.
    int addSongs(const QStringList &paths);
    static QString lineBreakMessage(int refused);

    // While one lives, the refusals of addSongs are counted and said in one message when the
    // last one ends (the media search adds folder by folder).
    class HoldRefusals
    {
    public:
        explicit HoldRefusals(AddRemove &adder);
        ~HoldRefusals();
        HoldRefusals(const HoldRefusals &) = delete;
        HoldRefusals &operator=(const HoldRefusals &) = delete;
        // The refusals counted so far are forgotten, unsaid (a command stopped by Exit).
        void dropUnsaid();

    private:
        AddRemove &m_adder;
    };
    // Every file's selected flag ← value.
    void setAllFilesSelected(bool value);
    // Puts every selected file of the browser on the ban list (skipping those already on it).
    void banSelectedFiles();
    // "Add &All Files In Directory": selects every file, adds them, and clears the selection.
    void addAllFiles();
    // The Directory menu by item index (the menu bar calls each item's operation directly).
    void runDirectoryMenuItem(int index);
    void addChosenFile();

    // Removes the view's current entry; adjusts nothing else.
    void removeCurrentEntry();
    void removeSelectedEntries(bool addToBan);
    // The List menu's "R&emove Selected Songs": asks whether to ban, then removeSelectedEntries.
    void askAndRemoveSelectedSongs();

    static const char *const CannotRemoveMessage;
    static const char *const AddToBanQuestion;

private:
    void sayRefused();

    AppState &m_state;
    UiHooks &m_ui;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
    Playlist &m_playlist;
    BanList &m_ban;
    std::unique_ptr<Browser> m_browser;
    int m_holding = 0;
    int m_refused = 0;
};
