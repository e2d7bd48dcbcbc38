#pragma once

class Core;

// The orderly end and the guard against songs that crashed the previous run.
class Shutdown
{
public:
    explicit Shutdown(Core &core);

    void EndRt();
    // Start-up's check after a run that did not end in order.
    void CrashGuard();

private:
    Core &m_core;
};
