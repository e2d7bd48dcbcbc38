#pragma once

// Keeps playbin (and the parsers of the length check) off elements that fail at random where
// another element plays the same files: the AIFF parser of GStreamer 1.22 starts pushing sound
// before the decoder's output is linked, and about one opening in four then ends in an error
// (the file would count as unplayable); the libav demuxer plays the same files every time.
// Called once GStreamer is initialised; later calls do nothing.
void chooseReliableElements();
