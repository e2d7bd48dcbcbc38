#pragma once

#include <QObject>
#include "platform/Ticker.h"

class Core;

// Song advance, the play modes and the playback tick.
class SongAdvance : public QObject
{
    Q_OBJECT
public:
    // The tick's interval. Asking for 1 ms would make fast forward run at a thousand seconds a
    // second and rewrite the state file nearly a thousand times a second; 16 ms is the rate the
    // tick had in practice.
    static constexpr int TickIntervalMs = 16;
    // Introduction mode plays this many seconds of each song.
    static constexpr double IntroSeconds = 10;
    // How far rewind and fast forward move on each tick, seconds.
    static constexpr double StepSeconds = 1;

    explicit SongAdvance(Core &core);

    void NxtSng();
    void PrevSng();
    void SetSng();
    void ChngP();
    void SubMode_Click(int index);
    void SubDef_Click(int index);
    void DoStuff_Timer();
    // Starts and stops the playback tick.
    void enableTick(bool on);
    bool tickEnabled() const { return m_tick.isActive(); }
    // Starts the tick's countdown anew when it is on; leaves it off when it is off.
    void restartTick();

private:
    // Loads entry CurSong, pauses it unless Play is pressed, and writes the settings.
    void loadCurrent();

    Core &m_core;
    Ticker m_tick{TickIntervalMs};
};
