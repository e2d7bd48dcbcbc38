/*
 * Stores the core reference and defines both steps with empty bodies.
 */
#include "app/Shutdown.h"

#include "app/Core.h"

Shutdown::Shutdown(Core &core) : m_core(core) { }

void Shutdown::EndRt() { }

void Shutdown::CrashGuard() { }
