#pragma once

#include <QByteArray>
#include <QProcess>

// What a listener hears from the test run's private sound server: its null sink's monitor recorded
// by parec as 44.1 kHz stereo 16-bit samples, counted in frames of the server's own clock. The
// recording is read as the test asks, so a test that is slow to ask loses nothing.
class SinkMonitor
{
public:
    static constexpr int Rate = 44100;
    // Ten milliseconds: the unit in which sound and silence are told apart.
    static constexpr int WindowFrames = Rate / 100;

    ~SinkMonitor();
    // Starts recording; false when parec or the sink's monitor is missing.
    bool start();
    // Frames recorded so far (everything parec has handed over is taken first).
    qint64 frames();
    // The first frame at or after from of a window with sound in it, or -1.
    qint64 firstSoundFrom(qint64 from);
    // Seconds of windows with sound in them between the two frames.
    double soundSeconds(qint64 from, qint64 to);
    // The longest run of silent windows between the first and the last window with sound, in s.
    double longestSilenceWithin(qint64 from, qint64 to);
    // The loudest sample (of either channel, as a magnitude) of the window that begins at frame
    // window * WindowFrames, among what was recorded so far.
    int windowPeak(qint64 window) const;

private:
    bool windowHasSound(qint64 window) const;
    QProcess m_parec;
    QByteArray m_data;
};
