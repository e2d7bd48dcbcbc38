#pragma once

class Core;

// The list file (".Npl"), the state file (".Npi") and the backup (".Bak").
class PlaylistFiles
{
public:
    explicit PlaylistFiles(Core &core);

    void LdList();
    void SavList();
    void SavList2();

private:
    Core &m_core;
};
