#pragma once

#include <memory>

class Browser;
class Core;

// Adding songs from the directory browser and removing selected songs from the playlist.
class AddRemove
{
public:
    explicit AddRemove(Core &core);
    ~AddRemove();

    // The directory browser whose selected files AddSelFile adds.
    Browser &browser() { return *m_browser; }

    // Appends every selected file of the browser that ChkBan allows.
    void AddSelFile();
    // Every file's selected flag ← value.
    void DeSelAll(bool value);
    // Puts every selected file of the browser on the ban list (skipping those already on it).
    void banSelectedFiles();
    void SubDir_Click(int index);
    void File1_DblClick();

    // Removes the view's current entry; adjusts nothing else.
    void RemSelSong();
    void RemovSng(bool addToBan);
    // The List menu's "R&emove Selected Songs": asks whether to ban, then RemovSng.
    void RemoveSelectedSongs();

    static const char *const CannotRemoveMessage;
    static const char *const AddToBanQuestion;

private:
    Core &m_core;
    std::unique_ptr<Browser> m_browser;
};
