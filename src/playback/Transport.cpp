#include "playback/Transport.h"

#include "app/Core.h"

Transport::Transport(Core &core) : m_core(core) { }

void Transport::ChangePOpts(int) { }

void Transport::POpts_Click(int) { }

void Transport::userClicked(int, bool) { }

void Transport::Command2_Click() { }

void Transport::DoSngInf() { }

void Transport::List1_DblClick() { }

void Transport::List1_KeyPress(int) { }
