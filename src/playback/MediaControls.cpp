#include "playback/MediaControls.h"

#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "session/Core.h"

namespace {
void press(Core &core, int button)
{
    Transport &t = *core.transport;
    if (t.POptsGuard)
        return;
    t.ChangePOpts(button);
}
} // namespace

namespace MediaControls {

void play(Core &core)
{
    press(core, Transport::PlayButton);
}

void pause(Core &core)
{
    press(core, Transport::PauseButton);
}

void playPause(Core &core)
{
    press(core,
        core.transport->pressed(Transport::PlayButton) ? Transport::PauseButton : Transport::PlayButton);
}

void stop(Core &core)
{
    press(core, Transport::StopButton);
}

void next(Core &core)
{
    core.advance->NxtSng();
}

void previous(Core &core)
{
    core.advance->PrevSng();
}

} // namespace MediaControls
