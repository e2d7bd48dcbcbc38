#pragma once

#include "platform/Ticker.h"
#include <QObject>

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

    // Hands entry CurSong to the player as a change of song: the caption and song line show
    // it, and the state file names it before the player opens it, so that a file which hangs
    // or crashes the player while opening is the one the next start asks about. Nothing else:
    // the new song starts by itself and the settings are not written. Every change of song
    // goes through here.
    void loadCurrentFile();
    // loadCurrentFile, then a pause unless Play is pressed, then the settings.
    void loadCurrent();

private:
    Core &m_core;
    Ticker m_tick { TickIntervalMs };
};
