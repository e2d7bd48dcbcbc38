#pragma once

#include <QObject>

class Core;

// Song advance, the play modes and the playback tick.
class SongAdvance : public QObject
{
    Q_OBJECT
public:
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

private:
    Core &m_core;
};
