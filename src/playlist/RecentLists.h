#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>

class AppSettings;
struct AppState;
class MediaPlayer;
class ListCommands;
class Playlist;
class PlaylistFiles;
class SettingsStore;

// The five most recently used playlists, newest first, kept in the settings section "Last"
// and shown as the last items of the List menu. Slot 5 is scratch: it holds the entry pushed
// out of slot 4 and is never stored or shown.
class RecentLists : public QObject
{
    Q_OBJECT
public:
    static constexpr int Shown = 5;
    static constexpr int Slots = 6;

    RecentLists(AppState &state, SettingsStore &settings, AppSettings &appSettings, MediaPlayer &player,
        Playlist &playlist);

    // Reads slots 0 to 4 from the settings (trimmed), writes them back and rebuilds the menu.
    void loadRecentLists();
    // Writes slots 0 to 4 to the settings.
    void saveRecentLists();
    // Puts currentListPath at the top.
    void moveCurrentListToTop();
    // Drops a list whose files have vanished; reads the slots first if start-up has not yet.
    void forgetList(const QString &path);
    // The List menu's recent item `slot` (0 to 4): saves the current list and opens that one.
    void openRecent(int slot);

    const std::array<QString, Slots> &entries() const { return m_slots; }
    void setEntries(const std::array<QString, Slots> &entries) { m_slots = entries; }

    // What the menu shows: the caption of item `slot` ("" when hidden), whether it is shown,
    // and whether the separator above the items is shown.
    QString caption(int slot) const;
    bool itemVisible(int slot) const { return !m_slots.at(slot).isEmpty(); }
    bool separatorVisible() const { return m_separator; }

    // The caption of a stored list path: its name without the home folder and the extension.
    static QString captionFor(const QString &path, const QString &homeDir);
    // False for a path too short to name a list (no name before the extension).
    static bool namesList(const QString &path);

    // What opening a recent list works with, made after the recent lists (the session wires
    // them).
    void useListCommands(PlaylistFiles &files, ListCommands &lists)
    {
        m_files = &files;
        m_lists = &lists;
    }
    // Presses the transport's Play button (the session wires it).
    std::function<void()> pressPlay = [] {};

signals:
    // The slots changed: the menu items follow.
    void changed();

private:
    void readSlots();

    AppState &m_state;
    SettingsStore &m_settings;
    AppSettings &m_appSettings;
    MediaPlayer &m_player;
    Playlist &m_playlist;
    PlaylistFiles *m_files = nullptr;
    ListCommands *m_lists = nullptr;
    std::array<QString, Slots> m_slots;
    bool m_read = false; // slots read from the settings in this run
    bool m_separator = false;
};
