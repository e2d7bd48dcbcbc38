#pragma once

#include <QString>

class Core;

// The ban list: songs that must not come back into a playlist.
class BanList
{
public:
    explicit BanList(Core &core);

    void LdBan();
    bool ChkBan(const QString &path);
    void SavBan();
    void AddToBanList(const QString &path);

private:
    Core &m_core;
};
