#pragma once

#include <glib.h>

typedef struct _GstElement GstElement;

// An element that hands raw sound on in longer pieces: the pieces that follow each other without
// a gap are joined until they last at least its span, so that the sink after it writes to its
// device or sound server that much less often. A sound server's sink wakes its client thread for
// every piece written, whatever its size: a decoder's pieces of 26 ms woke the process some
// twenty times a second even with a long buffer. Every event, a gap, a jump in time or a change of
// format hands on what was held first, so that the sink sees the same sound in the same order
// with the same events between; a flush forgets it. A span of 0 (the default) lets every piece
// through as it comes.
namespace SoundJoiner {

// A new joiner, floating as gst_element_factory_make gives one; null if it cannot be made.
GstElement *make();
// The span, in ns: takes effect from the next piece.
void setSpan(GstElement *joiner, guint64 spanNs);
guint64 span(GstElement *joiner);

} // namespace SoundJoiner
