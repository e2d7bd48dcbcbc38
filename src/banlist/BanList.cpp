#include "banlist/BanList.h"

#include "app/Core.h"

BanList::BanList(Core &core) : m_core(core) { }

void BanList::LdBan() { }

bool BanList::ChkBan(const QString &) { return true; }

void BanList::SavBan() { }

void BanList::AddToBanList(const QString &) { }
