#pragma once

class Core;

// Adding songs from the directory browser and removing selected songs from the playlist.
class AddRemove
{
public:
    explicit AddRemove(Core &core);

    void RemSelSong();
    void RemovSng(bool addToBan);
    // The List menu's "R&emove Selected Songs": asks whether to ban, then RemovSng.
    void RemoveSelectedSongs();

private:
    Core &m_core;
};
