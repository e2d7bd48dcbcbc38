#pragma once

#include <QByteArray>

typedef struct _GstElement GstElement;

// Raw AAC in ADTS frames (.aac files) has no header that tells its length, and the parser's own
// guess comes from however many frames it has read when it is asked: at the end of opening it
// is there or not, and differs from one opening to the next. Read here from the file itself, the
// same every time: the file's size over the mean size of its first frames, each frame 1024
// samples (or the exact count, when all frames fit in what is read).
namespace AdtsLength {

// Seconds; 0 when the file (after an ID3v2 tag, if any) does not start with ADTS frames.
double seconds(const QByteArray &path);
// The same for the local file that playbin has open.
double ofPlaybin(GstElement *playbin);

} // namespace AdtsLength
