#include "platform/GstMediaPlayer.h"

#include "platform/AdtsLength.h"
#include "platform/GstElementChoice.h"
#include "platform/GstSoundFont.h"
#include "platform/PathCodec.h"
#include "platform/SoundJoiner.h"
#include "platform/StuckThreads.h"
#include "platform/VolumeLevelling.h"

#include <QMetaObject>
#include <QTimer>

#include <gst/audio/gstaudiobasesink.h>
#include <gst/gst.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Longest wait for a file to preroll; a broken file must never hang the program.
constexpr GstClockTime kPrerollTimeout = 3 * GST_SECOND;
// How long the user-interface thread waits for the worker beyond the preroll bound before it gives
// the file up: the worker's own wait ends at the bound, unless it never got that far.
constexpr auto kLoaderGrace = std::chrono::milliseconds(500);
// The longest the user-interface thread waits for a pipeline to stop (a change of song, the end of
// the player): a healthy one stops in milliseconds; one whose streaming thread waits for a share
// that stopped answering is given up and left to its worker.
constexpr auto kTeardownWait = std::chrono::milliseconds(1000);
// Workers left behind with a pipeline stuck in a call that never returned (a share that stopped
// answering). Past three on one mount, its files read as unplayable at once until one of them
// comes back; files on other mounts (the local disk) still play. Never destroyed: a worker may
// come back while the program ends.
StuckThreads &stuckWorkers()
{
    static auto *const threads = new StuckThreads(3, 8);
    return *threads;
}
// Longest wait for a seek to settle before position reads give the new place.
constexpr GstClockTime kSeekTimeout = 1 * GST_SECOND;
// While the sound runs steadily, positions are worked out from the pipeline clock, and the sink
// is asked again this often: asking it on every tick was a good part of what the tick cost.
constexpr GstClockTime kPositionRecheck = 250 * GST_MSECOND;
// How often a length that was only estimated is asked again while the song plays.
constexpr gint64 kEstimateRecheckUs = 250 * 1000;
// Two answers of the sink count as steady when the position moved with the clock to within this.
constexpr GstClockTime kSteadyTolerance = 2 * GST_MSECOND;
// A sound server's stream that was opened and never played keeps its own time running while it
// waits (PulseAudio does); once played, the sink places the song's start that far in and plays
// as much silence first. Past this much waiting, the stream is opened afresh before it plays.
constexpr gint64 kStreamWaitedUs = 100 * 1000;
// The sink has played everything it was given and nothing new came for this long: the file stopped
// delivering (a share that stalls), and the song waits where its sound stopped.
constexpr gint64 kStarvedUs = 150 * 1000;

// The longest a streaming thread waits for the user-interface thread to name the file that follows
// the open one; past it the open file ends and the next one is opened as after any end.
constexpr auto kNextFileBound = std::chrono::milliseconds(300);

// playbin's GstPlayFlags: audio only (no video window for cover art), software volume. The
// volume still goes to the sink's own stream where the sink has one (a sound server's: applied as
// the server mixes, so heard at once however much sound the server holds); the volume element
// before the sink is only for sinks without one.
constexpr int kPlayFlagAudio = 0x2;
constexpr int kPlayFlagSoftVolume = 0x10;

// While nobody watches the window, a sound server's stream is given long stretches of sound at a
// time, and the process sleeps between them: the server holds this much, asked for this much at
// a time. The server rewinds what it holds, so a pause, a seek or a new volume is heard at once.
constexpr gint64 kLongBufferUs = 2000 * 1000;
constexpr gint64 kLongSegmentUs = 100 * 1000;
// And the sound reaches that sink in pieces this long: the server's client thread wakes for every
// piece written, so a decoder's short ones would keep waking the process. Measured hidden, a 60 s
// mp3 through a private server: the whole process woke about 22 times a second with the decoder's
// pieces of 26 ms, 14 with pieces of 200 ms, 12 with 400 ms.
constexpr guint64 kLongPieceNs = 400 * GST_MSECOND;

constexpr int kStateStopped = 0; // nothing open, unplayable, or at the end
constexpr int kStatePlaying = 2;
constexpr int kStatePaused = 6;

// Sinks come back with a plain (not floating) reference that the caller drops.
GstElement *makeElement(const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (element)
        gst_object_ref_sink(element);
    return element;
}

GstElement *makeFakeSink()
{
    // Both keep real time, so positions move as they would with a sound card.
    if (GstElement *sink = makeElement("fakeaudiosink"))
        return sink;
    GstElement *sink = makeElement("fakesink");
    if (sink)
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

GstElement *makeAudioSink()
{
    if (qgetenv("TARN_AUDIO_SINK") == "fake")
        return makeFakeSink();
    if (GstElement *sink = makeElement("autoaudiosink")) {
        // autoaudiosink picks its device in READY; if no device opens, fall back to a fake sink.
        const bool ok = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(sink, GST_STATE_NULL);
        if (ok)
            return sink;
        gst_object_unref(sink);
    }
    return makeFakeSink();
}

// One pipeline's own thread: it makes the calls on the pipeline that may wait for the file system
// or for a streaming thread that does (opening, seeking, stopping, asking a length), one after
// the other in the order they were asked, so that a named pipe or a stalled share can hold only
// this thread. It sleeps until it is given a job. A worker given up on runs no more of its queued
// jobs: it finishes the one it is in, runs its last job (the pipeline's teardown) and ends.
class PipelineWorker
{
public:
    using Job = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    PipelineWorker()
        : m_shared(std::make_shared<Shared>())
    {
        m_thread = std::thread(&PipelineWorker::run, m_shared);
    }

    // Joins the thread: only for a worker that was not given up on, once its jobs are done.
    ~PipelineWorker()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->quit = true;
        }
        m_shared->wake.notify_all();
        m_thread.join();
    }

    // Queues a job; the number it returns is what waitFor() takes.
    quint64 post(Job job)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->jobs.push_back(std::move(job));
        m_shared->wake.notify_all();
        return ++m_shared->posted;
    }

    // True when the job numbered ticket (and every one before it) is done by the deadline.
    bool waitFor(quint64 ticket, Clock::time_point deadline)
    {
        std::unique_lock lock(m_shared->mutex);
        return m_shared->finished.wait_until(lock, deadline, [&] { return m_shared->done >= ticket; });
    }

    // Nothing queued and nothing running: the pipeline's own locks are free.
    bool idle() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->done == m_shared->posted;
    }

    // Leaves the thread to itself with its last job; it counts as stuck in file until it ends.
    void abandon(Job last, const QByteArray &file)
    {
        const QByteArray mount = stuckWorkers().add(file);
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->abandoned = true;
            m_shared->mount = mount;
            m_shared->jobs.clear();
            m_shared->last = std::move(last);
        }
        m_shared->wake.notify_all();
        m_thread.detach();
    }

private:
    struct Shared
    {
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable finished;
        std::deque<Job> jobs;
        Job last;
        QByteArray mount;
        quint64 posted = 0;
        quint64 done = 0;
        bool quit = false;
        bool abandoned = false;
    };

    static void run(std::shared_ptr<Shared> shared)
    {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->quit || shared->abandoned || !shared->jobs.empty(); });
            if (shared->abandoned) {
                Job last = std::move(shared->last);
                const QByteArray mount = shared->mount;
                lock.unlock();
                if (last)
                    last();
                stuckWorkers().remove(mount);
                return;
            }
            if (!shared->jobs.empty()) {
                Job job = std::move(shared->jobs.front());
                shared->jobs.pop_front();
                lock.unlock();
                job();
                job = nullptr;
                lock.lock();
                ++shared->done;
                shared->finished.notify_all();
                continue;
            }
            if (shared->quit)
                return;
        }
    }

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

// What a pipeline's worker finds out for the user-interface thread, which reads it without waiting.
struct WorkerAnswers
{
    // Seeks asked for and not yet settled: meanwhile the position reads as the place asked for.
    std::atomic<int> pendingSeeks { 0 };
    // A length query is queued; its answer in nanoseconds once it came (-1: none new).
    std::atomic<bool> lengthAsked { false };
    std::atomic<gint64> lengthAnswer { -1 };
};

// One question for the file to follow the open one, from a streaming thread to the user-interface
// thread. Withdrawn when the streaming thread stopped waiting or the answer no longer holds.
struct NextFileRequest
{
    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false;
    bool withdrawn = false;
    QByteArray path;
};

// What reaches the audio sink, written on the streaming thread, read by the user-interface thread:
// where the sound it was given ends, and whether the stream's end came.
struct SinkWatch
{
    GstSegment segment;
    std::atomic<gint64> bufferEnd { -1 }; // stream time, ns
    std::atomic<gint64> arrivedAt { 0 }; // monotonic, us
    std::atomic<bool> ended { false };
    // Set while the song waits for its file; the next buffer clears it and says so on the bus.
    std::atomic<bool> waiting { false };
    // Whether the sound may reach a sound server in long stretches, and what the server's sink
    // was given when its stream was last opened (0 short, 1 long; -1: no sound server's sink).
    std::atomic<bool> longBufferWanted { false };
    std::atomic<int> bufferInUse { -1 };
    // The server sink's own short buffer and segment, read the first time, in us.
    std::atomic<gint64> shortBufferUs { -1 };
    std::atomic<gint64> shortSegmentUs { -1 };

    // The file to follow the open one: asked for on a streaming thread, answered on the
    // user-interface thread, handed to playbin by the streaming thread. The epoch changes
    // whenever what was answered no longer holds; anything of an older epoch goes no further.
    std::mutex queueMutex;
    quint64 queueEpoch = 0;
    std::shared_ptr<NextFileRequest> pendingRequest;
    bool handed = false;
    // Handed, as the probe sees it; once the stream that follows starts, its first buffer is told.
    std::atomic<bool> handedFlag { false };
    std::atomic<bool> awaitingFirstBuffer { false };
    // That first buffer's running time, noted before it is told: until the user-interface thread
    // takes in the message, it alone says that the open file is in its last moments (the sink's
    // own position is the next file's by then). Good for the epoch it was noted in; the flag
    // saves the lock while nothing is noted.
    bool arrived = false;
    quint64 arrivedEpoch = 0;
    guint64 arrivedRunningTime = 0;
    std::atomic<bool> arrivedFlag { false };
    // The format the sink plays, and whether the stream that follows is kept from it: a sink
    // taking another rate or channel count in the middle of its stream clicks and plays part of
    // it at the wrong speed, so such a file ends this one, and is opened afresh after it.
    GstCaps *caps = nullptr;
    // Written by the streaming thread, cleared by a flush from the thread that seeks.
    std::atomic<bool> dropping { false };
    GstElement *pipeline = nullptr; // not a reference: the watch lives inside it
    GstElement *joiner = nullptr; // the same: the element before the sink that joins its pieces

    SinkWatch() { gst_segment_init(&segment, GST_FORMAT_TIME); }
    ~SinkWatch() { gst_caps_replace(&caps, nullptr); }
    SinkWatch(const SinkWatch &) = delete;
    SinkWatch &operator=(const SinkWatch &) = delete;
    void reset()
    {
        bufferEnd.store(-1);
        ended.store(false);
        waiting.store(false);
    }
};

constexpr const char *kDataAgainMessage = "tarn-data-again";
constexpr const char *kQueuedStartedMessage = "tarn-queued-started";

void postFromPad(GstPad *pad, GstStructure *structure)
{
    GstObject *sink = gst_pad_get_parent(pad);
    if (!sink) {
        gst_structure_free(structure);
        return;
    }
    gst_element_post_message(GST_ELEMENT(sink), gst_message_new_application(sink, structure));
    gst_object_unref(sink);
}

// The first element inside sink that is a sink itself (an automatic sink's device, the fake
// sink's own), or sink when it is no bin; with a reference the caller drops, or null.
GstElement *innermostSink(GstElement *sink)
{
    if (!GST_IS_BIN(sink))
        return GST_ELEMENT(gst_object_ref(sink));
    GstElement *found = nullptr;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(sink));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto *e = GST_ELEMENT(g_value_get_object(&item));
            if (!GST_IS_BIN(e) && GST_OBJECT_FLAG_IS_SET(e, GST_ELEMENT_FLAG_SINK)) {
                found = GST_ELEMENT(gst_object_ref(e));
                done = true;
            }
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// Only a sound server's sink rewinds what it was given, so that a long buffer still answers a
// pause or a seek at once: a device's sink (ALSA) plays out its whole buffer after a pause.
bool isServerSink(GstElement *sink)
{
    GstElementFactory *factory = gst_element_get_factory(sink);
    return factory && GST_IS_AUDIO_BASE_SINK(sink)
        && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink") == 0;
}

// Gives a sound server's sink the buffer that fits; it takes its sizes when it next opens its
// stream (on the way to PAUSED, after each stop to READY). A property set waits for no streaming
// thread. Called where the sink is made (inside the automatic sink, at its first READY) and
// before each new opening.
void chooseBuffer(GstElement *sink, SinkWatch &watch)
{
    if (!sink || !isServerSink(sink))
        return;
    if (watch.shortBufferUs.load() < 0) {
        gint64 buffer = 0;
        gint64 segment = 0;
        g_object_get(sink, "buffer-time", &buffer, "latency-time", &segment, nullptr);
        watch.shortSegmentUs.store(segment);
        watch.shortBufferUs.store(buffer);
    }
    const bool longBuffer = watch.longBufferWanted.load();
    g_object_set(sink, "buffer-time", longBuffer ? kLongBufferUs : watch.shortBufferUs.load(), "latency-time",
        longBuffer ? kLongSegmentUs : watch.shortSegmentUs.load(), nullptr);
    watch.bufferInUse.store(longBuffer ? 1 : 0);
    SoundJoiner::setSpan(watch.joiner, longBuffer ? kLongPieceNs : 0);
}

// The sink behind an element that joins the sound into longer pieces while a sound server's sink
// has the long buffer (and lets every piece through otherwise); the sink itself if that cannot
// be made. A plain reference, and the joiner, not referenced, in joiner.
GstElement *joinedSink(GstElement *sink, GstElement **joiner)
{
    *joiner = nullptr;
    GstElement *join = SoundJoiner::make();
    GstElement *bin = join ? gst_bin_new(nullptr) : nullptr;
    if (!bin) {
        if (join)
            gst_object_unref(gst_object_ref_sink(join));
        return GST_ELEMENT(gst_object_ref(sink));
    }
    gst_object_ref_sink(bin);
    gst_bin_add_many(GST_BIN(bin), join, sink, nullptr);
    GstPad *input = gst_element_get_static_pad(join, "sink");
    const bool linked = gst_element_link(join, sink);
    if (linked)
        gst_element_add_pad(bin, gst_ghost_pad_new("sink", input));
    gst_object_unref(input);
    if (!linked) {
        gst_bin_remove(GST_BIN(bin), sink);
        gst_object_unref(bin);
        return GST_ELEMENT(gst_object_ref(sink));
    }
    *joiner = join;
    return bin;
}

void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
{
    chooseBuffer(element, **static_cast<std::shared_ptr<SinkWatch> *>(data));
}

GstPadProbeReturn watchSinkPad(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    SinkWatch &watch = **static_cast<std::shared_ptr<SinkWatch> *>(data);
    if (watch.dropping.load()) {
        const bool flush = (info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) != 0;
        const bool start = !flush && (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)
            && GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START;
        if (!flush && !start)
            return GST_PAD_PROBE_DROP;
        watch.dropping.store(false);
    }
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstClockTime end = GST_BUFFER_PTS(buffer);
        if (GST_CLOCK_TIME_IS_VALID(end)) {
            if (GST_BUFFER_DURATION_IS_VALID(buffer))
                end += GST_BUFFER_DURATION(buffer);
            const guint64 streamTime = gst_segment_to_stream_time(&watch.segment, GST_FORMAT_TIME, end);
            if (GST_CLOCK_TIME_IS_VALID(streamTime))
                watch.bufferEnd.store(gint64(streamTime));
        }
        watch.arrivedAt.store(g_get_monotonic_time());
        if (watch.waiting.exchange(false))
            postFromPad(pad, gst_structure_new_empty(kDataAgainMessage));
        if (watch.awaitingFirstBuffer.load() && watch.awaitingFirstBuffer.exchange(false)) {
            // The file that follows reaches the sink: when it is heard follows from its running
            // time. Its length is asked here, on the streaming thread, which may wait for the file.
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            const guint64 runningTime = GST_CLOCK_TIME_IS_VALID(pts)
                ? gst_segment_to_running_time(&watch.segment, GST_FORMAT_TIME, pts)
                : GST_CLOCK_TIME_NONE;
            bool estimated = false;
            const double duration = watch.pipeline ? prerolledDuration(watch.pipeline, &estimated) : 0;
            quint64 epoch = 0;
            {
                std::lock_guard lock(watch.queueMutex);
                epoch = watch.queueEpoch;
                if (watch.handed && GST_CLOCK_TIME_IS_VALID(runningTime)) {
                    watch.arrived = true;
                    watch.arrivedEpoch = epoch;
                    watch.arrivedRunningTime = runningTime;
                    watch.arrivedFlag.store(true);
                }
            }
            postFromPad(pad,
                gst_structure_new(kQueuedStartedMessage, "running-time", G_TYPE_UINT64, guint64(runningTime),
                    "duration", G_TYPE_DOUBLE, duration, "estimated", G_TYPE_BOOLEAN, gboolean(estimated), "epoch",
                    G_TYPE_UINT64, guint64(epoch), nullptr));
        }
        return GST_PAD_PROBE_OK;
    }
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        if (watch.awaitingFirstBuffer.load() && watch.caps && caps && !gst_caps_is_equal(watch.caps, caps)) {
            // Another format: the sink ends this file as at any end (it plays out everything it
            // holds, then the end comes), and the program opens the next file as after one.
            watch.awaitingFirstBuffer.store(false);
            watch.dropping.store(true);
            gst_event_unref(event);
            GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_eos();
            watch.ended.store(true);
            return GST_PAD_PROBE_OK;
        }
        gst_caps_replace(&watch.caps, caps);
        break;
    }
    case GST_EVENT_SEGMENT:
        gst_event_copy_segment(event, &watch.segment);
        watch.ended.store(false);
        break;
    case GST_EVENT_EOS:
        watch.ended.store(true);
        break;
    case GST_EVENT_STREAM_START:
        // The stream of the file handed to playbin begins: its first buffer says when it is heard.
        if (watch.handedFlag.exchange(false))
            watch.awaitingFirstBuffer.store(true);
        watch.bufferEnd.store(-1);
        watch.ended.store(false);
        break;
    case GST_EVENT_FLUSH_STOP:
        watch.bufferEnd.store(-1);
        watch.ended.store(false);
        break;
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

// What opening one file needs, and what came of it.
struct LoadJob
{
    QByteArray path;
    bool onlyRegularFiles = true;
    GstStateChangeReturn result = GST_STATE_CHANGE_FAILURE;
    double duration = 0;
    bool estimated = false;
    // Set when the player stopped waiting: a source that comes back late goes no further.
    std::atomic<bool> givenUp { false };
};

void load(GstElement *playbin, LoadJob &job)
{
    // Only a regular file can be a song: a named pipe would wait for a writer for ever, and a
    // device or socket is no sound file either.
    struct stat info = {};
    if (::stat(job.path.constData(), &info) != 0 || (job.onlyRegularFiles && !S_ISREG(info.st_mode))) {
        job.result = GST_STATE_CHANGE_FAILURE;
        return;
    }
    if (job.givenUp.load())
        return;
    job.result = gst_element_set_state(playbin, GST_STATE_PAUSED);
    // Back late from opening the file: nobody waits for this preroll, so the worker moves on to
    // its pipeline's teardown at once, and its place under the cap is free again.
    if (job.givenUp.load())
        return;
    if (job.result != GST_STATE_CHANGE_FAILURE)
        job.result = gst_element_get_state(playbin, nullptr, nullptr, kPrerollTimeout);
    // Asking the length may reach the file (its size), so it is asked here too.
    if (job.result == GST_STATE_CHANGE_SUCCESS)
        job.duration = prerolledDuration(playbin, &job.estimated);
}

} // namespace

double prerolledDuration(GstElement *pipeline, bool *estimated)
{
    if (estimated)
        *estimated = false;
    gint64 ns = 0;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &ns) && ns > 0)
        return double(ns) / GST_SECOND;
    if (estimated)
        *estimated = true;
    // Raw AAC tells no length; the parser's guess depends on how far it has read.
    if (const double adts = AdtsLength::ofPlaybin(pipeline); adts > 0)
        return adts;
    // An mp3 without a Xing header tells its bitrate at preroll and its size less the tags: size
    // over bitrate is its length when the bitrate is constant, a first guess when it is not.
    GstTagList *tags = nullptr;
    g_signal_emit_by_name(pipeline, "get-audio-tags", 0, &tags);
    if (!tags)
        return 0;
    guint bitrate = 0;
    if (!gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &bitrate))
        gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &bitrate);
    gst_tag_list_unref(tags);
    gint64 bytes = 0;
    if (bitrate > 0 && gst_element_query_duration(pipeline, GST_FORMAT_BYTES, &bytes) && bytes > 0)
        return double(bytes) * 8 / bitrate;
    return 0;
}

namespace {

bool isAuFile(const QString &path)
{
    return path.endsWith(QLatin1String(".snd"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".au"), Qt::CaseInsensitive);
}

} // namespace

struct GstMediaPlayer::Private
{
    // Where a pipeline's bus messages go; owned by the bus, so that a pipeline left behind with a
    // stuck worker can still post, to nobody, after the player is gone.
    struct BusContext
    {
        std::mutex mutex;
        Private *d = nullptr;
    };

    GstMediaPlayer *q = nullptr;
    GstElement *playbin = nullptr;
    BusContext *busContext = nullptr;
    // The pipeline's worker and what it answers; both belong to the pipeline they came with.
    std::unique_ptr<PipelineWorker> worker;
    std::shared_ptr<WorkerAnswers> answers;
    GstElement *audioSink = nullptr;
    // The element inside audioSink that keeps the time, found once it exists, and one position
    // query kept for it: through playbin, the query on every tick walked three bins and built a
    // new query object each time.
    GstElement *clockSink = nullptr;
    GstQuery *positionQuery = nullptr;
    // The last answer of the sink, with the clock's time when it was given; while anchored, the
    // sound is known to run with the clock from there.
    GstClock *clock = nullptr;
    GstClockTime answeredAt = GST_CLOCK_TIME_NONE;
    gint64 answer = -1;
    bool anchored = false;
    QString fileName;
    // The file the pipeline was last given: where a worker given up on is stuck.
    QByteArray pipelineFile;
    // Bumped whenever a file is unloaded; bus messages carry the value they were posted under.
    std::atomic<quint64> generation { 0 };
    // Last generation that posted an ERROR, written by the streaming threads' sync handler.
    std::atomic<quint64> errorGeneration { 0 };
    bool open = false; // a playable file is prerolled
    bool playing = false; // what we asked for: PLAYING, or about to be by the auto-start
    bool autoStartPending = false;
    bool atEnd = false;
    bool au = false;
    mutable double duration = 0;
    // The length is a guess from the bitrate (an mp3 without a Xing header): it is asked again as
    // the song plays, never falls behind the position, and is the end's position once it ends.
    mutable bool estimated = false;
    mutable gint64 lengthAskedAt = 0;
    bool lengthFromEnd = false;
    mutable double lastPosition = 0;
    double volume = 1.0;
    VolumeLevelling levelling;
    LevellingMode levellingMode = LevellingMode::Off;
    double levellingFallback = 0;
    std::shared_ptr<SinkWatch> sinkWatch;
    // Since when the sound waits (a preroll, a pause), in monotonic us; -1 while playing. And
    // whether the sink's stream has played since it was opened.
    gint64 waitingSince = -1;
    bool soundStarted = false;
    // The file stopped delivering: the pipeline is paused where the sound ended, and plays on from
    // there once the file delivers again.
    bool waitingForData = false;
    double waitPosition = 0;
    // Whether the sound may go to the sink in long stretches: nobody watches the window.
    bool longBufferWanted = false;

    // The program's answer for the file to follow this one, the file it named and what is known
    // of it once its stream reached the sink: it is heard from heardAt (monotonic, us) on.
    MediaPlayer::NextFileQuestion nextFileQuestion;
    QString queuedFile;
    bool switchPending = false;
    // The file named to follow failed: this one plays out, and its end is told when it is heard.
    bool queuedFailed = false;
    gint64 heardAt = 0;
    double queuedDuration = 0;
    bool queuedEstimated = false;

    using Clock = PipelineWorker::Clock;

    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer data);
    static void onAboutToFinish(GstElement *playbin, gpointer data);
    void answerNextFile(quint64 gen, quint64 epoch, const std::shared_ptr<NextFileRequest> &request);
    void handleQueuedStarted(quint64 gen, quint64 epoch, guint64 runningTime, double length, bool guessed);
    void commitQueued(quint64 gen, quint64 epoch);
    gint64 untilHeardNs(guint64 runningTime) const;
    gint64 followingHeardAt() const;
    bool withdrawQueued();
    bool queueHanded() const;
    void handleQueuedFailure(quint64 gen);

    bool createPipeline();
    void detachBus();
    void abandonPipeline();
    bool stopPipeline(GstState to, Clock::time_point deadline);
    void unload(GstState to, Clock::time_point deadline);
    void forgetFile();
    void changeState(GstState state);
    void askLength() const;
    void followLength() const;
    bool queryPosition(gint64 *ns);
    GstElement *findClockSink();
    bool bufferChangeDue() const;
    void notePaused();
    bool streamWaitedUnplayed();
    void watchForStarvation(gint64 heardNs);
    void handleDataAgain(quint64 gen);
    bool position(gint64 *ns);
    void forgetAnswer();
    void dropClockSink();
    void handleEos(quint64 gen);
    void handleError(quint64 gen);
    void handleDurationChanged(quint64 gen);
    void handleClockLost(quint64 gen);
    // reopen: the sink's stream is opened afresh first; fileAgain: and playbin is given this
    // file again, for it may have the one that follows already.
    void seek(double seconds, bool reopen = false, bool fileAgain = false);
};

GstBusSyncReply GstMediaPlayer::Private::onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    // Runs on whichever thread posted; only hands the fact over to the GUI thread.
    auto *context = static_cast<BusContext *>(data);
    std::lock_guard lock(context->mutex);
    Private *d = context->d;
    const quint64 gen = d ? d->generation.load() : 0;
    switch (d ? GST_MESSAGE_TYPE(message) : GST_MESSAGE_UNKNOWN) {
    case GST_MESSAGE_EOS:
        QMetaObject::invokeMethod(
            d->q, [d, gen] { d->handleEos(gen); }, Qt::QueuedConnection);
        break;
    case GST_MESSAGE_ERROR:
        d->errorGeneration.store(gen);
        QMetaObject::invokeMethod(
            d->q, [d, gen] { d->handleError(gen); }, Qt::QueuedConnection);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        QMetaObject::invokeMethod(
            d->q, [d, gen] { d->handleDurationChanged(gen); }, Qt::QueuedConnection);
        break;
    case GST_MESSAGE_CLOCK_LOST:
        QMetaObject::invokeMethod(
            d->q, [d, gen] { d->handleClockLost(gen); }, Qt::QueuedConnection);
        break;
    case GST_MESSAGE_APPLICATION:
        if (gst_message_has_name(message, kDataAgainMessage)) {
            QMetaObject::invokeMethod(
                d->q, [d, gen] { d->handleDataAgain(gen); }, Qt::QueuedConnection);
        } else if (gst_message_has_name(message, kQueuedStartedMessage)) {
            const GstStructure *fields = gst_message_get_structure(message);
            guint64 runningTime = GST_CLOCK_TIME_NONE;
            guint64 epoch = 0;
            double length = 0;
            gboolean guessed = FALSE;
            gst_structure_get_uint64(fields, "running-time", &runningTime);
            gst_structure_get_uint64(fields, "epoch", &epoch);
            gst_structure_get_double(fields, "duration", &length);
            gst_structure_get_boolean(fields, "estimated", &guessed);
            QMetaObject::invokeMethod(
                d->q,
                [d, gen, epoch, runningTime, length, guessed] {
                    d->handleQueuedStarted(gen, epoch, runningTime, length, guessed);
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    // Nobody watches the bus; dropping keeps it from filling up. A handler that drops a message
    // owns it: each one kept alive the elements it came from, tens of KB at every change of song.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GstMediaPlayer::Private::onAboutToFinish(GstElement *playbin, gpointer data)
{
    // Runs on a streaming thread shortly before the open file's data ends. The user-interface
    // thread names the file to follow; this thread waits for it at most the bound, so that a
    // busy window's thread only costs the gap there would have been anyway.
    auto *context = static_cast<BusContext *>(data);
    // Only while the file plays: a short file read to its end while it opens would otherwise hold
    // up its own preroll, which may need this thread, for as long as the window's thread (which
    // waits for that preroll) does not answer.
    GST_OBJECT_LOCK(playbin);
    const bool playingNow = GST_STATE(playbin) == GST_STATE_PLAYING && GST_STATE_PENDING(playbin) == GST_STATE_VOID_PENDING;
    GST_OBJECT_UNLOCK(playbin);
    if (!playingNow)
        return;
    std::shared_ptr<SinkWatch> watch;
    auto request = std::make_shared<NextFileRequest>();
    quint64 epoch = 0;
    {
        std::lock_guard lock(context->mutex);
        Private *d = context->d;
        if (!d || !d->sinkWatch)
            return;
        watch = d->sinkWatch;
        const quint64 gen = d->generation.load();
        {
            std::lock_guard queueLock(watch->queueMutex);
            epoch = watch->queueEpoch;
            watch->pendingRequest = request;
        }
        QMetaObject::invokeMethod(
            d->q, [d, gen, epoch, request] { d->answerNextFile(gen, epoch, request); }, Qt::QueuedConnection);
    }
    QByteArray path;
    {
        std::unique_lock lock(request->mutex);
        request->changed.wait_for(lock, kNextFileBound, [&] { return request->answered || request->withdrawn; });
        if (!request->answered || request->withdrawn) {
            request->withdrawn = true;
            return;
        }
        path = request->path;
    }
    // Only a regular file that is still there, on a mount that answers; anything else ends the
    // open file and goes the way of any file that cannot be opened.
    struct stat info = {};
    if (path.isEmpty() || !stuckWorkers().mayStart(path) || ::stat(path.constData(), &info) != 0
        || !S_ISREG(info.st_mode))
        return;
    GError *error = nullptr;
    gchar *uri = gst_filename_to_uri(path.constData(), &error);
    if (!uri) {
        g_clear_error(&error);
        return;
    }
    {
        std::lock_guard lock(watch->queueMutex);
        if (watch->queueEpoch == epoch) {
            g_object_set(playbin, "uri", uri, nullptr);
            watch->handed = true;
            watch->handedFlag.store(true);
        }
        watch->pendingRequest.reset();
    }
    g_free(uri);
}

void GstMediaPlayer::Private::answerNextFile(
    quint64 gen, quint64 epoch, const std::shared_ptr<NextFileRequest> &request)
{
    QString file;
    bool current = false;
    {
        std::lock_guard lock(sinkWatch->queueMutex);
        current = sinkWatch->queueEpoch == epoch;
    }
    // Only for the file that plays (or starts by itself: a short file is read to its end while
    // it opens) on its own to its end, once what it was given to follow has become the open file.
    {
        std::lock_guard lock(sinkWatch->queueMutex);
        current = current && !sinkWatch->handed;
    }
    if (current && gen == generation.load() && open && playing && !atEnd && !waitingForData && !queuedFailed
        && answers->pendingSeeks.load() == 0 && nextFileQuestion)
        file = nextFileQuestion();
    std::lock_guard lock(request->mutex);
    if (request->withdrawn)
        return;
    request->answered = true;
    request->path = file.isEmpty() ? QByteArray() : PathCodec::encodePath(file);
    // A question refused leaves what was named before, if anything, as it is.
    if (!file.isEmpty())
        queuedFile = file;
    request->changed.notify_all();
}

void GstMediaPlayer::Private::handleQueuedStarted(
    quint64 gen, quint64 epoch, guint64 runningTime, double length, bool guessed)
{
    if (gen != generation.load() || !open || queuedFile.isEmpty())
        return;
    {
        std::lock_guard lock(sinkWatch->queueMutex);
        if (sinkWatch->queueEpoch != epoch || !sinkWatch->handed)
            return;
    }
    const gint64 delayNs = untilHeardNs(runningTime);
    switchPending = true;
    heardAt = g_get_monotonic_time() + delayNs / 1000;
    queuedDuration = length;
    queuedEstimated = guessed;
    QTimer::singleShot(std::chrono::milliseconds(delayNs / 1000000), Qt::PreciseTimer, q,
        [this, gen, epoch] { commitQueued(gen, epoch); });
}

gint64 GstMediaPlayer::Private::untilHeardNs(guint64 runningTime) const
{
    // The sink plays a sample when the clock's running time reaches the sample's plus the
    // pipeline's latency; until then the open file is what is heard.
    gint64 delayNs = 0;
    if (GST_CLOCK_TIME_IS_VALID(runningTime)) {
        if (GstClock *clock = gst_element_get_clock(playbin)) {
            const GstClockTime now = gst_clock_get_time(clock);
            const GstClockTime base = gst_element_get_base_time(playbin);
            const GstClockTime latency = gst_pipeline_get_latency(GST_PIPELINE(playbin));
            delayNs = gint64(runningTime) + gint64(GST_CLOCK_TIME_IS_VALID(latency) ? latency : 0)
                - (gint64(now) - gint64(base));
            gst_object_unref(clock);
        }
    }
    return qBound<gint64>(0, delayNs, 10 * gint64(GST_SECOND));
}

gint64 GstMediaPlayer::Private::followingHeardAt() const
{
    // When the file that follows is heard (monotonic, us), once its stream reached the sink;
    // -1 before. Also while its message still waits for this thread, which may be busy.
    if (switchPending)
        return heardAt;
    if (!sinkWatch || !sinkWatch->arrivedFlag.load())
        return -1;
    guint64 runningTime = 0;
    {
        std::lock_guard lock(sinkWatch->queueMutex);
        if (!sinkWatch->arrived || !sinkWatch->handed || sinkWatch->arrivedEpoch != sinkWatch->queueEpoch)
            return -1;
        runningTime = sinkWatch->arrivedRunningTime;
    }
    return g_get_monotonic_time() + untilHeardNs(runningTime) / 1000;
}

void GstMediaPlayer::Private::commitQueued(quint64 gen, quint64 epoch)
{
    if (gen != generation.load() || !open || !switchPending)
        return;
    {
        std::lock_guard lock(sinkWatch->queueMutex);
        if (sinkWatch->queueEpoch != epoch)
            return;
        ++sinkWatch->queueEpoch;
        sinkWatch->handed = false;
        sinkWatch->arrived = false;
        sinkWatch->arrivedFlag.store(false);
    }
    // The file that follows is the open one now, heard from its start.
    switchPending = false;
    fileName = queuedFile;
    queuedFile.clear();
    pipelineFile = PathCodec::encodePath(fileName);
    au = isAuFile(fileName);
    duration = queuedDuration;
    estimated = queuedEstimated;
    lengthFromEnd = false;
    lengthAskedAt = g_get_monotonic_time();
    lastPosition = 0;
    atEnd = false;
    forgetAnswer();
    emit q->queuedFileStarted();
    if (gen == generation.load() && open)
        emit q->newStream();
}

bool GstMediaPlayer::Private::queueHanded() const
{
    if (!sinkWatch)
        return false;
    std::lock_guard lock(sinkWatch->queueMutex);
    return sinkWatch->handed;
}

bool GstMediaPlayer::Private::withdrawQueued()
{
    // Whatever was asked or answered no longer holds; true when playbin already has the file.
    bool wasHanded = false;
    if (sinkWatch) {
        std::lock_guard lock(sinkWatch->queueMutex);
        ++sinkWatch->queueEpoch;
        wasHanded = sinkWatch->handed;
        sinkWatch->handed = false;
        sinkWatch->handedFlag.store(false);
        sinkWatch->arrived = false;
        sinkWatch->arrivedFlag.store(false);
        if (sinkWatch->pendingRequest) {
            std::lock_guard requestLock(sinkWatch->pendingRequest->mutex);
            sinkWatch->pendingRequest->withdrawn = true;
            sinkWatch->pendingRequest->changed.notify_all();
        }
        sinkWatch->pendingRequest.reset();
    }
    queuedFile.clear();
    switchPending = false;
    return wasHanded;
}

void GstMediaPlayer::Private::handleQueuedFailure(quint64 gen)
{
    // The file that follows cannot be played: what is left of the open one plays out, then it
    // ends as it would have; the program then opens the next file itself and finds it unplayable.
    if (gen != generation.load() || !open || !queuedFailed)
        return;
    queuedFailed = false;
    GstElement *pipeline = playbin;
    worker->post([pipeline] { gst_element_set_state(pipeline, GST_STATE_NULL); });
    dropClockSink();
    atEnd = true;
    playing = false;
    autoStartPending = false;
    lastPosition = duration;
    notePaused();
    forgetAnswer();
    emit q->endOfStream(0);
}

bool GstMediaPlayer::Private::createPipeline()
{
    // With too many workers stuck, the file systems are not answering: do not pile up more.
    if (!stuckWorkers().mayStart({}))
        return false;
    playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin)
        return false; // no playbin: every file reads as unplayable
    gst_object_ref_sink(playbin);
    g_object_set(playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, "volume", volume, nullptr);
    sinkWatch = std::make_shared<SinkWatch>();
    sinkWatch->longBufferWanted.store(longBufferWanted);
    g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(&onElementAdded),
        new std::shared_ptr<SinkWatch>(sinkWatch),
        [](gpointer p, GClosure *) { delete static_cast<std::shared_ptr<SinkWatch> *>(p); }, GConnectFlags(0));
    if (GstElement *sink = makeAudioSink()) {
        GstElement *joined = joinedSink(sink, &sinkWatch->joiner);
        GstElement *levelled = levelling.levelledSink(joined);
        g_object_set(playbin, "audio-sink", levelled ? levelled : joined, nullptr);
        if (levelled)
            gst_object_unref(levelled);
        gst_object_unref(joined);
        audioSink = sink; // keeps the reference makeAudioSink gave
        if (GstPad *pad = gst_element_get_static_pad(sink, "sink")) {
            gst_pad_add_probe(pad,
                GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM
                    | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                &watchSinkPad, new std::shared_ptr<SinkWatch>(sinkWatch),
                [](gpointer p) { delete static_cast<std::shared_ptr<SinkWatch> *>(p); });
            gst_object_unref(pad);
        }
    }
    giveMidiSoundFont(playbin);
    sinkWatch->pipeline = playbin;
    busContext = new BusContext;
    busContext->d = this;
    g_signal_connect(playbin, "about-to-finish", G_CALLBACK(&Private::onAboutToFinish), busContext);
    GstBus *bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(
        bus, &Private::onBusMessage, busContext, [](gpointer c) { delete static_cast<BusContext *>(c); });
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_READY);
    worker = std::make_unique<PipelineWorker>();
    answers = std::make_shared<WorkerAnswers>();
    return true;
}

void GstMediaPlayer::Private::detachBus()
{
    if (!busContext)
        return;
    std::lock_guard lock(busContext->mutex);
    busContext->d = nullptr;
    busContext = nullptr; // the bus frees it
}

void GstMediaPlayer::Private::abandonPipeline()
{
    // The worker holds the pipeline now; nothing of it may reach this player any more. It takes
    // the pipeline down and lets it go if its call ever returns.
    detachBus();
    dropClockSink();
    forgetAnswer();
    GstElement *pipeline = playbin;
    GstElement *sink = audioSink;
    const QByteArray file = pipelineFile;
    pipelineFile.clear();
    worker->abandon(
        [pipeline, sink] {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            if (sink)
                gst_object_unref(sink);
            gst_object_unref(pipeline);
        },
        file);
    worker.reset();
    answers.reset();
    audioSink = nullptr;
    playbin = nullptr;
}

bool GstMediaPlayer::Private::stopPipeline(GstState to, Clock::time_point deadline)
{
    if (!playbin)
        return true;
    GstElement *pipeline = playbin;
    const quint64 ticket = worker->post([pipeline, to] { gst_element_set_state(pipeline, to); });
    if (worker->waitFor(ticket, deadline))
        return true;
    abandonPipeline();
    return false;
}

void GstMediaPlayer::Private::unload(GstState to, Clock::time_point deadline)
{
    // A streaming thread that waits for the next file's name must not hold up the stop.
    withdrawQueued();
    // READY stops the streaming threads, so nothing of the old file is posted after the bump; a
    // pipeline that does not stop in time is given up, and nothing of it is heard again either.
    // After a failure only NULL resets playbin; from READY the next file fails as well.
    if (stopPipeline(to, deadline) && to == GST_STATE_NULL) {
        // In NULL an automatic sink lets its device go and makes a new one at the next start.
        dropClockSink();
    }
    forgetFile();
}

void GstMediaPlayer::Private::forgetFile()
{
    generation.fetch_add(1);
    withdrawQueued();
    queuedFailed = false;
    open = false;
    playing = false;
    autoStartPending = false;
    atEnd = false;
    duration = 0;
    estimated = false;
    lengthFromEnd = false;
    lastPosition = 0;
    waitingSince = -1;
    soundStarted = false;
    waitingForData = false;
    if (sinkWatch)
        sinkWatch->reset();
    forgetAnswer();
}

void GstMediaPlayer::Private::changeState(GstState state)
{
    // A change between PAUSED and PLAYING waits for no streaming thread, only for the pipeline's
    // own lock, which a seek or a stop on the worker holds; behind those it waits its turn there.
    if (worker->idle()) {
        gst_element_set_state(playbin, state);
        return;
    }
    GstElement *pipeline = playbin;
    worker->post([pipeline, state] { gst_element_set_state(pipeline, state); });
}

void GstMediaPlayer::Private::forgetAnswer()
{
    if (clock)
        gst_object_unref(clock);
    clock = nullptr;
    answeredAt = GST_CLOCK_TIME_NONE;
    answer = -1;
    anchored = false;
}

bool GstMediaPlayer::Private::position(gint64 *ns)
{
    // Waiting for the file: the sound stopped where what was given ended.
    if (waitingForData) {
        *ns = gint64(waitPosition * GST_SECOND);
        return true;
    }
    // Anything but steady playing (paused, starting, at the end): the sink knows best.
    if (!playing || autoStartPending || atEnd) {
        forgetAnswer();
        return queryPosition(ns);
    }
    if (anchored) {
        const GstClockTime now = gst_clock_get_time(clock);
        if (now >= answeredAt && now - answeredAt < kPositionRecheck) {
            gint64 estimate = answer + gint64(now - answeredAt);
            // The sink never reports a place past the end either.
            const auto end = gint64(duration * GST_SECOND);
            if (duration > 0 && estimate > end)
                estimate = end;
            *ns = estimate;
            return true;
        }
    }
    GstClock *current = gst_element_get_clock(playbin);
    const bool answered = queryPosition(ns);
    if (!answered || !current) {
        if (current)
            gst_object_unref(current);
        forgetAnswer();
        return answered;
    }
    const GstClockTime now = gst_clock_get_time(current);
    // Steady when the sink moved on with the same clock since its last answer: not stalled, not
    // waiting for its first buffer, not jumped.
    bool steady = false;
    if (current == clock && answer >= 0 && now > answeredAt && *ns >= answer) {
        const gint64 drift = (*ns - answer) - gint64(now - answeredAt);
        steady = qAbs(drift) <= gint64(kSteadyTolerance);
    }
    forgetAnswer();
    clock = current;
    answer = *ns;
    answeredAt = now;
    anchored = steady;
    return true;
}

void GstMediaPlayer::Private::dropClockSink()
{
    if (clockSink)
        gst_object_unref(clockSink);
    clockSink = nullptr;
}

GstElement *GstMediaPlayer::Private::findClockSink()
{
    if (!clockSink && audioSink)
        clockSink = innermostSink(audioSink);
    return clockSink;
}

bool GstMediaPlayer::Private::bufferChangeDue() const
{
    if (!sinkWatch)
        return false;
    const int inUse = sinkWatch->bufferInUse.load();
    return inUse >= 0 && inUse != int(longBufferWanted);
}

bool GstMediaPlayer::Private::queryPosition(gint64 *ns)
{
    // A position is the sink's own count (or its stream's segment): no file is read for it.
    if (findClockSink()) {
        if (!positionQuery)
            positionQuery = gst_query_new_position(GST_FORMAT_TIME);
        if (gst_element_query(clockSink, positionQuery)) {
            GstFormat format = GST_FORMAT_UNDEFINED;
            gst_query_parse_position(positionQuery, &format, ns);
            if (format == GST_FORMAT_TIME && *ns >= 0)
                return true;
        }
    }
    return gst_element_query_position(playbin, GST_FORMAT_TIME, ns) && *ns >= 0;
}

void GstMediaPlayer::Private::notePaused()
{
    waitingSince = g_get_monotonic_time();
}

bool GstMediaPlayer::Private::streamWaitedUnplayed()
{
    // Only a sink of a device or a server has a stream of its own; the fake sink has none.
    GstElement *sink = findClockSink();
    return !soundStarted && waitingSince >= 0 && sink && GST_IS_AUDIO_BASE_SINK(sink)
        && g_get_monotonic_time() - waitingSince > kStreamWaitedUs;
}

void GstMediaPlayer::Private::watchForStarvation(gint64 heardNs)
{
    if (!sinkWatch || waitingForData || !playing || autoStartPending || atEnd || answers->pendingSeeks.load() > 0)
        return;
    const gint64 end = sinkWatch->bufferEnd.load();
    if (end < 0 || heardNs < end || sinkWatch->ended.load()
        || g_get_monotonic_time() - sinkWatch->arrivedAt.load() < kStarvedUs)
        return;
    // Everything given was heard and the file sends nothing: stop the clock with the sound, so
    // that the song goes on from here rather than from where the clock would have run to.
    waitingForData = true;
    waitPosition = double(end) / GST_SECOND;
    sinkWatch->waiting.store(true);
    forgetAnswer();
    changeState(GST_STATE_PAUSED);
    // Data that came between the look and the flag said nothing: go on at once.
    if (sinkWatch->bufferEnd.load() != end && sinkWatch->waiting.exchange(false))
        handleDataAgain(generation.load());
}

void GstMediaPlayer::Private::handleDataAgain(quint64 gen)
{
    if (gen != generation.load() || !open || !waitingForData)
        return;
    // The sink played on into silence before the pause took hold: back to where the sound ended.
    const bool resume = playing;
    seek(waitPosition);
    if (resume)
        changeState(GST_STATE_PLAYING);
}

void GstMediaPlayer::Private::askLength() const
{
    // A length query may go up to the source, which asks the file its size: on the worker, with
    // one question at a time; the answer is taken up at the next read.
    lengthAskedAt = g_get_monotonic_time();
    if (answers->lengthAsked.exchange(true))
        return;
    GstElement *pipeline = playbin;
    worker->post([pipeline, answers = answers] {
        gint64 ns = 0;
        if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &ns) && ns > 0)
            answers->lengthAnswer.store(ns);
        answers->lengthAsked.store(false);
    });
}

void GstMediaPlayer::Private::followLength() const
{
    const gint64 ns = answers->lengthAnswer.exchange(-1);
    if (ns > 0 && !lengthFromEnd)
        duration = double(ns) / GST_SECOND;
    if (g_get_monotonic_time() - lengthAskedAt >= kEstimateRecheckUs)
        askLength();
    if (estimated && lastPosition > duration)
        duration = lastPosition;
}

void GstMediaPlayer::Private::handleEos(quint64 gen)
{
    if (gen != generation.load() || !open || atEnd)
        return;
    withdrawQueued();
    // A file with garbage after a valid header ends early without an error: the end is the end.
    if (estimated) {
        // Where a song of unknown length ends is its length.
        gint64 ns = 0;
        if (queryPosition(&ns))
            lastPosition = double(ns) / GST_SECOND;
        if (lastPosition > 0) {
            duration = lastPosition;
            estimated = false;
            lengthFromEnd = true;
        }
    }
    atEnd = true;
    playing = false;
    autoStartPending = false;
    notePaused();
    forgetAnswer();
    emit q->endOfStream(0);
}

void GstMediaPlayer::Private::handleError(quint64 gen)
{
    if (gen != generation.load())
        return;
    // The file handed to follow this one failed (playbin tells it more than once): this one
    // still plays to its end first.
    if (queuedFailed)
        return;
    if (open && !atEnd && withdrawQueued()) {
        queuedFailed = true;
        const double left = qMax(0.0, duration - q->currentPosition());
        QTimer::singleShot(std::chrono::milliseconds(qint64(left * 1000)), Qt::PreciseTimer, q,
            [this, gen] { handleQueuedFailure(gen); });
        return;
    }
    // A file that fails while open is no longer playable; the program skips it on Duration 0.
    // Its pipeline is reset on the worker, without waiting: the next file waits for that, within
    // its own bound.
    if (playbin) {
        GstElement *pipeline = playbin;
        worker->post([pipeline] { gst_element_set_state(pipeline, GST_STATE_NULL); });
        dropClockSink();
    }
    forgetFile();
}

void GstMediaPlayer::Private::handleDurationChanged(quint64 gen)
{
    // Once the end was reached, its position is the length; a later guess is no better.
    if (gen != generation.load() || !open || lengthFromEnd)
        return;
    askLength();
}

void GstMediaPlayer::Private::handleClockLost(quint64 gen)
{
    // The audio device's clock went away; only a pass through PAUSED makes playbin choose another.
    if (gen != generation.load() || !open || !playing || autoStartPending)
        return;
    forgetAnswer();
    changeState(GST_STATE_PAUSED);
    changeState(GST_STATE_PLAYING);
}

void GstMediaPlayer::Private::seek(double seconds, bool reopen, bool fileAgain)
{
    waitingForData = false;
    if (sinkWatch)
        sinkWatch->waiting.store(false);
    if (duration > 0 && seconds > duration)
        seconds = duration;
    if (seconds < 0)
        seconds = 0;
    const auto target = gint64(seconds * GST_SECOND);
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    // auparse takes a missing stop as 0 and ends at once: give it the end explicitly.
    const bool explicitStop = au && duration > 0;
    const gint64 stop = explicitStop ? gint64(duration * GST_SECOND) : GST_CLOCK_TIME_NONE;
    // A flushing seek waits for the streaming thread, which may wait for the file: on the worker.
    // Until it has settled, the position reads as the place asked for.
    answers->pendingSeeks.fetch_add(1);
    GstElement *pipeline = playbin;
    // A sound server's sink that has played a stream to its end does not always play a seek
    // after it: the position stood at the place asked for and the end never came again. Opened
    // afresh first (as is a stream that waited unplayed), the sink starts as it does for a new
    // song.
    const bool afresh = atEnd || reopen;
    if (afresh) {
        if (clockSink)
            chooseBuffer(clockSink, *sinkWatch);
        soundStarted = false;
        if (!playing && waitingSince < 0)
            notePaused();
    }
    // Opened afresh, it is this file again, whatever playbin was given to follow it.
    gchar *uri = fileAgain ? gst_filename_to_uri(pipelineFile.constData(), nullptr) : nullptr;
    const QByteArray uriText = uri ? QByteArray(uri) : QByteArray();
    g_free(uri);
    worker->post([pipeline, target, explicitStop, stop, flags, afresh, uriText, answers = answers] {
        if (afresh) {
            gst_element_set_state(pipeline, GST_STATE_READY);
            if (!uriText.isEmpty())
                g_object_set(pipeline, "uri", uriText.constData(), nullptr);
            gst_element_set_state(pipeline, GST_STATE_PAUSED);
            gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout);
        }
        gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, target,
            explicitStop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, stop);
        gst_element_get_state(pipeline, nullptr, nullptr, kSeekTimeout);
        answers->pendingSeeks.fetch_sub(1);
    });
    lastPosition = seconds;
    atEnd = false;
    forgetAnswer();
}

GstMediaPlayer::GstMediaPlayer(QObject *parent)
    : MediaPlayer(parent)
    , d(std::make_unique<Private>())
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    chooseReliableElements();
    d->q = this;
    d->createPipeline();
}

GstMediaPlayer::~GstMediaPlayer()
{
    // The end of the program waits for the pipeline no longer than for a change of song.
    d->withdrawQueued();
    d->detachBus();
    d->dropClockSink();
    d->forgetAnswer();
    if (d->positionQuery)
        gst_query_unref(d->positionQuery);
    if (d->playbin && d->stopPipeline(GST_STATE_NULL, Private::Clock::now() + kTeardownWait)) {
        d->worker.reset();
        if (d->audioSink)
            gst_object_unref(d->audioSink);
        gst_object_unref(d->playbin);
    }
}

QString GstMediaPlayer::fileName() const
{
    return d->fileName;
}

void GstMediaPlayer::setFileName(const QString &path)
{
    // The whole change, the old file's stop and the new one's preroll, waits no longer than the
    // preroll bound.
    const auto deadline = Private::Clock::now() + std::chrono::nanoseconds(kPrerollTimeout) + kLoaderGrace;
    d->fileName = path;
    d->unload(GST_STATE_READY, std::min(deadline, Private::Clock::now() + kTeardownWait));
    if (path.isEmpty())
        return;
    const QByteArray bytes = PathCodec::encodePath(path);
    // A mount with too many workers stuck on it is not answering: its files are unplayable at
    // once. After a pipeline given up on, the next file gets a pipeline of its own.
    if (!stuckWorkers().mayStart(bytes) || (!d->playbin && !d->createPipeline()))
        return;
    GError *error = nullptr;
    gchar *uri = gst_filename_to_uri(bytes.constData(), &error);
    if (!uri) {
        g_clear_error(&error);
        return;
    }
    // The uri only takes effect from READY, which unload() left us in.
    g_object_set(d->playbin, "uri", uri, nullptr);
    // Only a sink found once it played: before its first READY, an automatic sink holds a stand-in.
    if (d->clockSink)
        chooseBuffer(d->clockSink, *d->sinkWatch);
    d->pipelineFile = bytes;
    g_free(uri);
    d->au = isAuFile(path);

    const quint64 gen = d->generation.load();
    // Preroll in PAUSED so that a Pause right after this call is never heard. The worker opens
    // the file; this thread waits for it no longer than the preroll may take.
    auto job = std::make_shared<LoadJob>();
    job->path = bytes;
    job->onlyRegularFiles = m_onlyRegularFiles;
    GstElement *pipeline = d->playbin;
    const quint64 ticket = d->worker->post([pipeline, job] { load(pipeline, *job); });
    if (!d->worker->waitFor(ticket, deadline)) {
        job->givenUp = true;
        d->abandonPipeline();
        d->forgetFile();
        return;
    }
    const GstStateChangeReturn ret = job->result;
    // The state can read SUCCESS while an ERROR is already posted, and FAILURE before it is: read both.
    if (ret != GST_STATE_CHANGE_SUCCESS || d->errorGeneration.load() == gen) {
        // A file that did not preroll may still have its source waiting for the file: reset on
        // the worker, in the rest of the bound.
        d->unload(GST_STATE_NULL, deadline);
        return;
    }
    d->open = true;
    // An mp3 without a Xing header has no duration yet; it comes later with DURATION_CHANGED.
    d->duration = job->duration;
    d->estimated = job->estimated;
    d->lengthAskedAt = g_get_monotonic_time();

    d->notePaused();
    d->playing = true;
    d->autoStartPending = true;
    QTimer::singleShot(0, this, [this, gen] {
        if (gen != d->generation.load() || !d->autoStartPending)
            return;
        d->autoStartPending = false;
        d->waitingSince = -1;
        // The window came or went while the song opened: its stream is opened afresh with the
        // buffer that fits, before anything of it is heard.
        if (d->bufferChangeDue())
            d->seek(currentPosition(), true);
        d->soundStarted = true;
        d->changeState(GST_STATE_PLAYING);
    });
    QMetaObject::invokeMethod(
        this,
        [this, gen] {
            if (gen == d->generation.load() && d->open)
                emit newStream();
        },
        Qt::QueuedConnection);
}

double GstMediaPlayer::currentPosition() const
{
    if (!d->open)
        return 0;
    // The file that follows reached the sink and is not told yet: this one's last moments (and
    // its end once the next one is heard: a pause or a seek there keeps to this file).
    if (const gint64 followsAt = d->followingHeardAt(); followsAt >= 0) {
        const double left = double(qMax<gint64>(0, followsAt - g_get_monotonic_time())) / 1e6;
        d->lastPosition = qMax(0.0, d->duration - left);
        return d->lastPosition;
    }
    // While a seek settles, the place asked for.
    if (d->answers->pendingSeeks.load() == 0) {
        gint64 ns = 0;
        if (d->position(&ns)) {
            d->watchForStarvation(ns);
            if (d->waitingForData)
                ns = gint64(d->waitPosition * GST_SECOND);
            d->lastPosition = double(ns) / GST_SECOND;
        }
    }
    // A seek in a stream without an index lands by guess; its known end still bounds it.
    if (d->lengthFromEnd && d->lastPosition > d->duration)
        d->lastPosition = d->duration;
    return d->lastPosition;
}

void GstMediaPlayer::setCurrentPosition(double seconds)
{
    if (!d->open)
        return;
    // Once playbin has the file that follows, a seek would reach that file: this one is opened
    // afresh and seeked, and plays on if it played.
    const bool handed = d->withdrawQueued();
    d->seek(seconds, handed, handed);
    if (handed && d->playing && !d->autoStartPending) {
        d->soundStarted = true;
        d->changeState(GST_STATE_PLAYING);
    }
}

double GstMediaPlayer::duration() const
{
    if (!d->open)
        return 0;
    // A guessed or still unknown length is asked again now and then, on the worker.
    if (d->estimated || d->duration <= 0)
        d->followLength();
    return d->duration;
}

int GstMediaPlayer::playState() const
{
    if (!d->open || d->atEnd)
        return kStateStopped;
    return d->playing ? kStatePlaying : kStatePaused;
}

void GstMediaPlayer::play()
{
    if (!d->open)
        return;
    d->autoStartPending = false;
    const double position = currentPosition();
    // A stream that waited unplayed would start with as much silence: opened afresh, it starts at
    // once. So does one whose buffer no longer fits whether the window is watched: a paused
    // stream is silent, and its new opening is not heard.
    const bool afresh = d->streamWaitedUnplayed() || d->bufferChangeDue();
    d->waitingSince = -1;
    d->playing = true;
    // Waiting for the file: it plays on by itself once the file delivers.
    if (d->waitingForData)
        return;
    // At the end, playing from there reaches the end again, as it would from any other place.
    if (d->atEnd || afresh)
        d->seek(position, afresh);
    d->soundStarted = true;
    d->forgetAnswer();
    d->changeState(GST_STATE_PLAYING);
}

void GstMediaPlayer::pause()
{
    if (!d->open)
        return;
    // Asked only when it matters: asking has its own effects on what the position reads next.
    const bool handedBefore = d->queueHanded();
    double position = handedBefore ? currentPosition() : 0;
    const bool handed = d->withdrawQueued();
    // Handed in the meantime: its stream has not reached the sink yet.
    if (handed && !handedBefore)
        position = currentPosition();
    d->autoStartPending = false;
    d->playing = false;
    d->forgetAnswer();
    d->changeState(GST_STATE_PAUSED);
    d->notePaused();
    // Paused with the file that follows already in playbin: this file waits where it was.
    if (handed)
        d->seek(position, true, true);
}

void GstMediaPlayer::setNextFileQuestion(NextFileQuestion question)
{
    d->nextFileQuestion = std::move(question);
}

void GstMediaPlayer::forgetNextFile()
{
    if (!d->open)
        return;
    const double position = currentPosition();
    if (!d->withdrawQueued())
        return;
    d->seek(position, true, true);
    if (d->playing && !d->autoStartPending) {
        d->soundStarted = true;
        d->changeState(GST_STATE_PLAYING);
    }
}

double GstMediaPlayer::volume() const
{
    return d->volume;
}

void GstMediaPlayer::setLongBuffer(bool on)
{
    // Taken up when the sink's stream is next opened: the next song, or Play after a pause. A
    // stream that plays keeps its buffer, so nothing is heard of the change.
    d->longBufferWanted = on;
    if (d->sinkWatch)
        d->sinkWatch->longBufferWanted.store(on);
}

void GstMediaPlayer::setVolume(double volume)
{
    d->volume = qBound(0.0, volume, 1.0);
    if (d->playbin)
        g_object_set(d->playbin, "volume", d->volume, nullptr);
}

void GstMediaPlayer::setLevelling(LevellingMode mode, double fallbackGain)
{
    d->levelling.setLevelling(mode, fallbackGain);
    const double held = VolumeLevelling::heldFallbackGain(fallbackGain);
    const bool changed = mode != d->levellingMode || held != d->levellingFallback;
    d->levellingMode = mode;
    d->levellingFallback = held;
    // With the long buffer, the server (and the pieces joined for it) hold a second and more of
    // sound levelled the old way: a seek to where it is heard drops that, and the new level is
    // heard at once, as a seek is.
    if (changed && d->open && !d->atEnd && !d->waitingForData && d->sinkWatch
        && d->sinkWatch->bufferInUse.load() == 1)
        setCurrentPosition(currentPosition());
}
