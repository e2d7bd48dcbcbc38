/*
 * Collects what a parec process records into one growing byte array and measures the sound in it.
 * take() is the only place that appends, and nothing is ever cut from the front, so a frame number
 * keeps its meaning for the whole recording. The measurements that are not const call frames()
 * first to fetch what is waiting; windowPeak and heardAt use only what was taken before. Some
 * measurements work in windows of 441 frames, the finer ones frame by frame.
 */
#include "support/SinkMonitor.h"

#include <QList>
#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <cstring>

namespace {
// Two channels of 16 bits, as start() asks of parec; the sample arithmetic below relies on it.
constexpr int FrameBytes = 4;
// Quieter than the fixtures' tones at their quietest point of a window, louder than dither.
constexpr int SoundLevel = 600;
} // namespace

SinkMonitor::~SinkMonitor()
{
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
}

bool SinkMonitor::start()
{
    m_parec.start(QStringLiteral("parec"),
        { QStringLiteral("--device=tarn_null.monitor"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=10"),
            QStringLiteral("--raw"), QStringLiteral("--client-name=tarn-test-monitor") });
    if (!m_parec.waitForStarted(10000))
        return false;
    // Recording once the server hands over its first block.
    for (int i = 0; i < 100 && m_data.isEmpty(); ++i) {
        // With 100 rounds the wait for the first block lasts about 10 s at most.
        m_parec.waitForReadyRead(100);
        take();
    }
    // parec can start and still deliver nothing, so only data that arrived counts as success.
    return !m_data.isEmpty();
}

qint64 SinkMonitor::frames()
{
    // Take what is waiting in the pipe, until a short wait brings nothing more. Within a bound:
    // parec may hand over its blocks more often than the wait, and the loop would never end.
    QElapsedTimer taking;
    taking.start();
    do
        take();
    while (taking.elapsed() < 50 && m_parec.waitForReadyRead(5));
    take();
    // The division drops a frame of which only some bytes have arrived; it counts once the rest is
    // there.
    return m_data.size() / FrameBytes;
}

void SinkMonitor::noteWhenTaken()
{
    // m_parec is sender and context alike, so the connection ends with the process object.
    QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, &m_parec, [this] { take(); });
    take();
}

void SinkMonitor::take()
{
    m_data += m_parec.readAllStandardOutput();
    const double now
        = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const double origin = now - double(m_data.size() / FrameBytes) / Rate;
    if (m_origin < 0 || origin < m_origin)
        m_origin = origin;
}

double SinkMonitor::heardAt(qint64 frame) const
{
    // With an origin of 104.1 s, frame 22050 lies at 104.6 s.
    return m_origin < 0 ? -1 : m_origin + double(frame) / Rate;
}

int SinkMonitor::windowPeak(qint64 window) const
{
    // Counts single samples, two to a frame: window 3 starts at sample 2646, byte 5292. The end is
    // held to the data present, so a window beyond the recording has a peak of 0.
    const qint64 first = window * WindowFrames * 2;
    const qint64 last = qMin<qint64>(first + WindowFrames * 2, m_data.size() / 2);
    int peak = 0;
    for (qint64 i = first; i < last; ++i) {
        qint16 sample;
        std::memcpy(&sample, m_data.constData() + i * 2, sizeof sample);
        // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
        peak = qMax(peak, std::abs(int(sample)));
    }
    return peak;
}

bool SinkMonitor::windowHasSound(qint64 window) const
{
    const qint64 first = window * WindowFrames * 2;
    const qint64 last = qMin<qint64>(first + WindowFrames * 2, m_data.size() / 2);
    for (qint64 i = first; i < last; ++i) {
        qint16 sample;
        std::memcpy(&sample, m_data.constData() + i * 2, sizeof sample);
        // One sample above the level in either channel is enough; a sample of exactly 600 is still
        // silence.
        if (std::abs(int(sample)) > SoundLevel)
            return true;
    }
    return false;
}

qint64 SinkMonitor::firstSoundFrom(qint64 from)
{
    const qint64 windows = frames() / WindowFrames;
    // from is rounded down to its window: 1000 starts the search at window 2, frame 882.
    for (qint64 w = from / WindowFrames; w < windows; ++w)
        if (windowHasSound(w))
            return w * WindowFrames;
    return -1;
}

double SinkMonitor::soundSeconds(qint64 from, qint64 to)
{
    // The end is rounded down too, so a window that is not complete is left out.
    const qint64 last = qMin(frames(), to) / WindowFrames;
    qint64 sound = 0;
    for (qint64 w = from / WindowFrames; w < last; ++w)
        sound += windowHasSound(w) ? 1 : 0;
    return double(sound * WindowFrames) / Rate;
}

double SinkMonitor::longestSilenceWithin(qint64 from, qint64 to)
{
    const qint64 last = qMin(frames(), to) / WindowFrames;
    qint64 longest = 0;
    qint64 run = 0;
    bool heard = false;
    for (qint64 w = from / WindowFrames; w < last; ++w) {
        if (windowHasSound(w)) {
            // A silent run counts only when sound came before it and ends it here, which leaves
            // out silence at either end. Sound, 3 silent windows, sound, 8 silent windows gives 3
            // windows, 0.03 s.
            if (heard)
                longest = qMax(longest, run);
            heard = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return double(longest * WindowFrames) / Rate;
}

// Does no range check: callers keep frame from 0 to below frames() and channel at 0 or 1.
qint16 SinkMonitor::sample(qint64 frame, int channel) const
{
    qint16 value;
    std::memcpy(&value, m_data.constData() + frame * FrameBytes + channel * 2, sizeof value);
    return value;
}

// Works like longestSilenceWithin but frame by frame, so it finds gaps shorter than a window: 100
// quiet frames give about 0.0023 s. A frame is quiet only when both channels are.
double SinkMonitor::longestQuietRunWithin(qint64 from, qint64 to)
{
    const qint64 last = qMin(frames(), to);
    qint64 longest = 0;
    qint64 run = 0;
    bool heard = false;
    for (qint64 f = qMax<qint64>(0, from); f < last; ++f) {
        if (std::abs(int(sample(f, 0))) > SoundLevel || std::abs(int(sample(f, 1))) > SoundLevel) {
            if (heard)
                longest = qMax(longest, run);
            heard = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return double(longest) / Rate;
}

int SinkMonitor::largestStepWithin(qint64 from, qint64 to)
{
    const qint64 last = qMin(frames(), to);
    int largest = 0;
    // Starts at 1 because each frame is compared with the one before it.
    for (qint64 f = qMax<qint64>(1, from); f < last; ++f)
        for (int channel = 0; channel < 2; ++channel)
            largest = qMax(largest, std::abs(int(sample(f, channel)) - int(sample(f - 1, channel))));
    return largest;
}

double SinkMonitor::frequencyWithin(qint64 from, qint64 to)
{
    // The median period between upward zero crossings: a gap or a click inside the stretch moves
    // only a period or two.
    const qint64 last = qMin(frames(), to);
    QList<qint64> periods;
    qint64 previous = -1;
    for (qint64 f = qMax<qint64>(1, from); f < last; ++f) {
        if (sample(f - 1, 0) < 0 && sample(f, 0) >= 0) {
            if (previous >= 0)
                periods << f - previous;
            previous = f;
        }
    }
    // Too few periods for a steady median; at 440 Hz ten of them take about 23 ms.
    if (periods.size() < 10)
        return 0;
    // Periods are whole frames: the mean of the middle half keeps the fraction.
    std::sort(periods.begin(), periods.end());
    // Of 40 sorted periods the lowest and highest 10 are dropped. If the other 20 add up to 2005
    // frames, the result is 20 * 44100 / 2005, about 439.9 Hz.
    const qsizetype quarter = periods.size() / 4;
    double sum = 0;
    for (qsizetype i = quarter; i < periods.size() - quarter; ++i)
        sum += double(periods.at(i));
    return double(periods.size() - 2 * quarter) * Rate / sum;
}
