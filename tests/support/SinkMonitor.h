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

    // Why a measurement of sound against the server's real time says nothing of the program in this
    // build, or empty: under the address sanitizer the program runs several times slower, and
    // what the recording holds then tells of the sanitizer (the server runs short of sound).
    static QString realTimeUnfit()
    {
#ifdef __SANITIZE_ADDRESS__
        return QStringLiteral("timed against the sound server's real time: not in the sanitizer build");
#else
        return QString();
#endif
    }

    ~SinkMonitor();
    // Starts recording; false when parec or the sink's monitor is missing.
    bool start();
    // Frames recorded so far (everything parec has handed over is taken first).
    qint64 frames();
    // From now on the recording is also taken as soon as parec hands it over (while the test's
    // event loop runs), each time noting when, so that a frame's place in the recording says when
    // it was heard, in the steady clock's seconds (std::chrono::steady_clock, the monotonic
    // clock the program's timers and GLib's use).
    void noteWhenTaken();
    // When frame was heard: the recording's start on the steady clock, as the hand-over that came
    // soonest after its frames shows (parec only hands over what was heard), plus the frame's
    // place. -1 before anything was taken that way.
    double heardAt(qint64 frame) const;
    // The first frame at or after from of a window with sound in it, or -1.
    qint64 firstSoundFrom(qint64 from);
    // Seconds of windows with sound in them between the two frames.
    double soundSeconds(qint64 from, qint64 to);
    // The longest run of silent windows between the first and the last window with sound, in s.
    double longestSilenceWithin(qint64 from, qint64 to);
    // The loudest sample (of either channel, as a magnitude) of the window that begins at frame
    // window * WindowFrames, among what was recorded so far.
    int windowPeak(qint64 window) const;

    // The longest run of frames, in seconds, whose samples all stay within the level that tells
    // sound from silence, between the first and the last frame above it: a tone's own zero
    // crossings are a few frames; a gap between two songs is all of its frames.
    double longestQuietRunWithin(qint64 from, qint64 to);
    // The largest step between two neighbouring samples of a channel: a click jumps further than
    // a tone of the fixtures' loudness ever moves in one frame.
    int largestStepWithin(qint64 from, qint64 to);
    // The tone's frequency in Hz between the two frames, from its upward zero crossings.
    double frequencyWithin(qint64 from, qint64 to);

private:
    qint16 sample(qint64 frame, int channel) const;
    bool windowHasSound(qint64 window) const;
    void take();
    QProcess m_parec;
    QByteArray m_data;
    // The soonest a hand-over came after the recording's start: its steady time less what it held.
    double m_origin = -1;
};
