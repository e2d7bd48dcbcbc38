/*
 * Turns media-control requests into transport button presses or song steps, holding no state of
 * its own.
 */
#include "playback/MediaControls.h"

#include "playback/SongAdvance.h"
#include "playback/Transport.h"

namespace {
void press(Transport &t, int button)
{
    // A press arriving during a change is dropped, not kept for later.
    if (t.changingButtons)
        return;
    t.pressButton(button);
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
    // Only Play's state counts: when stopped, this presses Play too.
    press(
        transport, transport.pressed(Transport::PlayButton) ? Transport::PauseButton : Transport::PlayButton);
}

void stop(Transport &transport)
{
    press(transport, Transport::StopButton);
}

void next(SongAdvance &advance)
{
    // nextSong itself returns early when busy or the list is empty.
    advance.nextSong();
}

void previous(SongAdvance &advance)
{
    advance.previousSong();
}

} // namespace MediaControls
