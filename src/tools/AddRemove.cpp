#include "tools/AddRemove.h"

#include "app/Core.h"

AddRemove::AddRemove(Core &core) : m_core(core) { }

void AddRemove::RemSelSong() { }

void AddRemove::RemovSng(bool) { }

void AddRemove::RemoveSelectedSongs() { }
