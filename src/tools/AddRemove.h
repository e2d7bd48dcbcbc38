#pragma once

class Core;

// Adding songs from the directory browser and removing selected songs from the playlist.
class AddRemove
{
public:
    explicit AddRemove(Core &core);

    void RemSelSong();
    void RemovSng(bool addToBan);

private:
    Core &m_core;
};
