#include "playlist/PlaylistFiles.h"

#include "app/Core.h"

PlaylistFiles::PlaylistFiles(Core &core) : m_core(core) { }

void PlaylistFiles::LdList() { }

void PlaylistFiles::SavList() { }

void PlaylistFiles::SavList2() { }
