#pragma once

typedef struct _GstElement GstElement;

// fluiddec looks only for a few sound font names of its own, and without a font MIDI files do not
// preroll: every playbin of ours points it at the installed General MIDI font as it is set up.
void giveMidiSoundFont(GstElement *playbin);

// Whether MIDI files play here: the synthesizer is installed and has a font to play with.
bool midiPlayable();
