#pragma once

#include <QString>
#include <array>

class Core;

// The five most recently used playlists (slot 5 is scratch).
class RecentLists
{
public:
    explicit RecentLists(Core &core);

    void LdLast5();
    void SaveLast();
    void MoveLastDown();
    // Drops a list whose files have vanished.
    void RemoveList(const QString &path);

    const std::array<QString, 6> &entries() const { return m_slots; }

private:
    Core &m_core;
    std::array<QString, 6> m_slots;
};
