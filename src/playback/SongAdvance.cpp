#include "playback/SongAdvance.h"

#include "app/Core.h"

SongAdvance::SongAdvance(Core &core) : m_core(core) { }

void SongAdvance::NxtSng() { }

void SongAdvance::PrevSng() { }

void SongAdvance::SetSng() { }

void SongAdvance::ChngP()
{
    m_core.display.menusChanged();
}

void SongAdvance::SubMode_Click(int) { }

void SongAdvance::SubDef_Click(int) { }

void SongAdvance::DoStuff_Timer() { }

void SongAdvance::enableTick(bool) { }
