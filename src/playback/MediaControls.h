#pragma once

class SongAdvance;
class Transport;

// What the desktop's media controls and the keyboard's media keys do: the transport buttons
// pressed as the program presses them (nothing while it is changing them), and the next or
// previous song as the Songs menu gives it.
namespace MediaControls {

void play(Transport &transport);
void pause(Transport &transport);
// Pause while Play is pressed, else Play.
void playPause(Transport &transport);
void stop(Transport &transport);
void next(SongAdvance &advance);
void previous(SongAdvance &advance);

} // namespace MediaControls
