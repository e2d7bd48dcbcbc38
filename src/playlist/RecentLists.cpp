#include "playlist/RecentLists.h"

#include "app/Core.h"

RecentLists::RecentLists(Core &core) : m_core(core) { }

void RecentLists::LdLast5() { }

void RecentLists::SaveLast() { }

void RecentLists::MoveLastDown() { }

void RecentLists::RemoveList(const QString &) { }
