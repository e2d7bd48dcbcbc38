#pragma once

class Core;

// What the desktop's media controls and the keyboard's media keys do: the transport buttons
// pressed as the program presses them (nothing while it is changing them), and the next or
// previous song as the Songs menu gives it.
namespace MediaControls {

void play(Core &core);
void pause(Core &core);
// Pause while Play is pressed, else Play.
void playPause(Core &core);
void stop(Core &core);
void next(Core &core);
void previous(Core &core);

} // namespace MediaControls
