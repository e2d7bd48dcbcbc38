#include "playback/MediaControls.h"

#include "playback/SongAdvance.h"
#include "playback/Transport.h"

namespace {
void press(Transport &t, int button)
{
    if (t.POptsGuard)
        return;
    t.ChangePOpts(button);
}
} // namespace

namespace MediaControls {

void play(Transport &transport)
{
    press(transport, Transport::PlayButton);
}

void pause(Transport &transport)
{
    press(transport, Transport::PauseButton);
}

void playPause(Transport &transport)
{
    press(
        transport, transport.pressed(Transport::PlayButton) ? Transport::PauseButton : Transport::PlayButton);
}

void stop(Transport &transport)
{
    press(transport, Transport::StopButton);
}

void next(SongAdvance &advance)
{
    advance.NxtSng();
}

void previous(SongAdvance &advance)
{
    advance.PrevSng();
}

} // namespace MediaControls
