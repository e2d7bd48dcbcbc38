#include "platform/GstMediaPlayer.h"

#include "platform/GstSoundFont.h"
#include "platform/PathCodec.h"

#include <QMetaObject>
#include <QTimer>

#include <gst/gst.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Longest wait for a file to preroll; a broken file must never hang the program.
constexpr GstClockTime kPrerollTimeout = 3 * GST_SECOND;
// How long the user-interface thread waits for the loader beyond the preroll bound before it gives
// the file up: the loader's own wait ends at the bound, unless it never got that far.
constexpr auto kLoaderGrace = std::chrono::milliseconds(500);
// Loaders left behind in a call that never returned (a share that stopped answering). Past this
// many, files read as unplayable at once until one of them comes back.
constexpr int kMaxStuckLoaders = 3;
std::atomic<int> stuckLoaders { 0 };
// Longest wait for a seek to settle before position reads give the new place.
constexpr GstClockTime kSeekTimeout = 1 * GST_SECOND;
// While the sound runs steadily, positions are worked out from the pipeline clock, and the sink
// is asked again this often: asking it on every tick was a good part of what the tick cost.
constexpr GstClockTime kPositionRecheck = 250 * GST_MSECOND;
// How often a length that was only estimated is asked again while the song plays.
constexpr gint64 kEstimateRecheckUs = 250 * 1000;
// Two answers of the sink count as steady when the position moved with the clock to within this.
constexpr GstClockTime kSteadyTolerance = 2 * GST_MSECOND;

// playbin's GstPlayFlags: audio only (no video window for cover art), software volume.
constexpr int kPlayFlagAudio = 0x2;
constexpr int kPlayFlagSoftVolume = 0x10;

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

// What the loader thread is asked to do with one file, and what came of it.
struct LoadJob
{
    GstElement *playbin = nullptr; // a reference of the job's own
    QByteArray path;
    bool onlyRegularFiles = true;
    GstStateChangeReturn result = GST_STATE_CHANGE_FAILURE;
};

// The one thread of our own: it takes the calls that may block on the file system (the look at
// the file and the change to PAUSED, where the source opens it), so that a named pipe or a stalled
// share can hold only this thread. The user-interface thread waits for it at most its bound; a
// loader that does not come back in time is left behind with its pipeline and cleans up after
// itself if its call ever returns.
class Loader
{
public:
    Loader()
        : m_shared(std::make_shared<Shared>())
    {
        m_thread = std::thread(&Loader::run, m_shared);
    }

    ~Loader()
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

    // Runs the job on the loader thread; false when it did not finish within the wait, in which
    // case the job (and its pipeline) now belongs to the loader thread, which is left behind.
    bool load(const std::shared_ptr<LoadJob> &job, std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->job = job;
        m_shared->done = false;
        m_shared->wake.notify_all();
        if (m_shared->finished.wait_for(lock, wait, [this] { return m_shared->done; }))
            return true;
        m_shared->abandoned = true;
        stuckLoaders.fetch_add(1);
        lock.unlock();
        m_thread.detach();
        return false;
    }

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable finished;
        std::shared_ptr<LoadJob> job;
        bool done = false;
        bool quit = false;
        bool abandoned = false;
    };

    static void run(std::shared_ptr<Shared> shared)
    {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->quit || (shared->job && !shared->done); });
            if (shared->quit)
                return;
            const std::shared_ptr<LoadJob> job = shared->job;
            lock.unlock();
            execute(*job);
            lock.lock();
            shared->done = true;
            shared->job.reset();
            if (shared->abandoned) {
                // Back at last from a call given up on: nobody uses this pipeline any more.
                lock.unlock();
                gst_element_set_state(job->playbin, GST_STATE_NULL);
                gst_object_unref(job->playbin);
                job->playbin = nullptr;
                stuckLoaders.fetch_sub(1);
                return;
            }
            shared->finished.notify_all();
        }
    }

    static void execute(LoadJob &job)
    {
        // Only a regular file can be a song: a named pipe would wait for a writer for ever, and a
        // device or socket is no sound file either.
        struct stat info = {};
        if (::stat(job.path.constData(), &info) != 0 || (job.onlyRegularFiles && !S_ISREG(info.st_mode))) {
            job.result = GST_STATE_CHANGE_FAILURE;
            return;
        }
        job.result = gst_element_set_state(job.playbin, GST_STATE_PAUSED);
        if (job.result != GST_STATE_CHANGE_FAILURE)
            job.result = gst_element_get_state(job.playbin, nullptr, nullptr, kPrerollTimeout);
    }

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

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
    // stuck loader can still post, to nobody, after the player is gone.
    struct BusContext
    {
        std::mutex mutex;
        Private *d = nullptr;
    };

    GstMediaPlayer *q = nullptr;
    GstElement *playbin = nullptr;
    BusContext *busContext = nullptr;
    std::unique_ptr<Loader> loader;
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
    mutable gint64 estimateCheckedAt = 0;
    bool lengthFromEnd = false;
    mutable double lastPosition = 0;

    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer data);

    bool createPipeline();
    void detachBus();
    void abandonPipeline();
    void unload(GstState to = GST_STATE_READY);
    bool queryDuration() const;
    void followEstimate() const;
    bool queryPosition(gint64 *ns);
    bool position(gint64 *ns);
    void forgetAnswer();
    void dropClockSink();
    void handleEos(quint64 gen);
    void handleError(quint64 gen);
    void handleDurationChanged(quint64 gen);
    void handleClockLost(quint64 gen);
    void seek(double seconds);
    void waitForState(GstClockTime timeout);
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
    default:
        break;
    }
    // Nobody watches the bus; dropping keeps it from filling up. A handler that drops a message
    // owns it: each one kept alive the elements it came from, tens of KB at every change of song.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

bool GstMediaPlayer::Private::createPipeline()
{
    // With too many loaders stuck, the file system is not answering: do not pile up more.
    if (stuckLoaders.load() >= kMaxStuckLoaders)
        return false;
    playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin)
        return false; // no playbin: every file reads as unplayable
    gst_object_ref_sink(playbin);
    g_object_set(playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    if (GstElement *sink = makeAudioSink()) {
        g_object_set(playbin, "audio-sink", sink, nullptr);
        audioSink = sink; // keeps the reference makeAudioSink gave
    }
    giveMidiSoundFont(playbin);
    busContext = new BusContext;
    busContext->d = this;
    GstBus *bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(
        bus, &Private::onBusMessage, busContext, [](gpointer c) { delete static_cast<BusContext *>(c); });
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_READY);
    loader = std::make_unique<Loader>();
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
    // The stuck loader holds the pipeline now; nothing of it may reach this player any more.
    detachBus();
    loader.reset();
    dropClockSink();
    if (audioSink)
        gst_object_unref(audioSink);
    audioSink = nullptr;
    gst_object_unref(playbin);
    playbin = nullptr;
    unload();
}

void GstMediaPlayer::Private::unload(GstState to)
{
    // READY stops the streaming threads, so nothing of the old file is posted after the bump.
    // After a failure only NULL resets playbin; from READY the next file fails as well.
    if (playbin)
        gst_element_set_state(playbin, to);
    // In NULL an automatic sink lets its device go and makes a new one at the next start.
    if (to == GST_STATE_NULL)
        dropClockSink();
    generation.fetch_add(1);
    open = false;
    playing = false;
    autoStartPending = false;
    atEnd = false;
    duration = 0;
    estimated = false;
    lengthFromEnd = false;
    lastPosition = 0;
    forgetAnswer();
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

bool GstMediaPlayer::Private::queryPosition(gint64 *ns)
{
    if (!clockSink && audioSink) {
        if (!GST_IS_BIN(audioSink)) {
            clockSink = GST_ELEMENT(gst_object_ref(audioSink));
        } else {
            // The first sink element inside the sink bin (an automatic sink's device, or the
            // fake sink's own sink).
            GstIterator *it = gst_bin_iterate_recurse(GST_BIN(audioSink));
            GValue item = G_VALUE_INIT;
            bool done = false;
            while (!done) {
                switch (gst_iterator_next(it, &item)) {
                case GST_ITERATOR_OK: {
                    auto *e = GST_ELEMENT(g_value_get_object(&item));
                    if (!GST_IS_BIN(e) && GST_OBJECT_FLAG_IS_SET(e, GST_ELEMENT_FLAG_SINK)) {
                        clockSink = GST_ELEMENT(gst_object_ref(e));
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
        }
    }
    if (clockSink) {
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

bool GstMediaPlayer::Private::queryDuration() const
{
    gint64 ns = 0;
    if (!gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns) || ns <= 0)
        return false;
    duration = double(ns) / GST_SECOND;
    return true;
}

void GstMediaPlayer::Private::followEstimate() const
{
    const gint64 now = g_get_monotonic_time();
    if (now - estimateCheckedAt >= kEstimateRecheckUs) {
        estimateCheckedAt = now;
        queryDuration();
    }
    if (lastPosition > duration)
        duration = lastPosition;
}

void GstMediaPlayer::Private::handleEos(quint64 gen)
{
    if (gen != generation.load() || !open || atEnd)
        return;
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
    forgetAnswer();
    emit q->EndOfStream(0);
}

void GstMediaPlayer::Private::handleError(quint64 gen)
{
    if (gen != generation.load())
        return;
    // A file that fails while open is no longer playable; the program skips it on Duration 0.
    unload(GST_STATE_NULL);
}

void GstMediaPlayer::Private::handleDurationChanged(quint64 gen)
{
    // Once the end was reached, its position is the length; a later guess is no better.
    if (gen != generation.load() || !open || lengthFromEnd)
        return;
    queryDuration();
}

void GstMediaPlayer::Private::handleClockLost(quint64 gen)
{
    // The audio device's clock went away; only a pass through PAUSED makes playbin choose another.
    if (gen != generation.load() || !open || !playing || autoStartPending)
        return;
    forgetAnswer();
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
}

void GstMediaPlayer::Private::waitForState(GstClockTime timeout)
{
    gst_element_get_state(playbin, nullptr, nullptr, timeout);
}

void GstMediaPlayer::Private::seek(double seconds)
{
    if (duration > 0 && seconds > duration)
        seconds = duration;
    if (seconds < 0)
        seconds = 0;
    const auto target = gint64(seconds * GST_SECOND);
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    // auparse takes a missing stop as 0 and ends at once: give it the end explicitly.
    const bool explicitStop = au && duration > 0;
    const gint64 stop = explicitStop ? gint64(duration * GST_SECOND) : GST_CLOCK_TIME_NONE;
    gst_element_seek(playbin, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, target,
        explicitStop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, stop);
    lastPosition = seconds;
    atEnd = false;
    forgetAnswer();
    waitForState(kSeekTimeout);
}

GstMediaPlayer::GstMediaPlayer(QObject *parent)
    : MediaPlayer(parent)
    , d(std::make_unique<Private>())
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    d->q = this;
    d->createPipeline();
}

GstMediaPlayer::~GstMediaPlayer()
{
    d->loader.reset();
    if (d->playbin)
        gst_element_set_state(d->playbin, GST_STATE_NULL);
    d->detachBus();
    d->dropClockSink();
    d->forgetAnswer();
    if (d->positionQuery)
        gst_query_unref(d->positionQuery);
    if (d->audioSink)
        gst_object_unref(d->audioSink);
    if (d->playbin)
        gst_object_unref(d->playbin);
}

QString GstMediaPlayer::FileName() const
{
    return d->fileName;
}

void GstMediaPlayer::setFileName(const QString &path)
{
    d->fileName = path;
    d->unload();
    if (path.isEmpty())
        return;
    // After a load given up on, the next file gets a pipeline of its own.
    if (!d->playbin && !d->createPipeline())
        return;
    const QByteArray bytes = PathCodec::encodePath(path);
    GError *error = nullptr;
    gchar *uri = gst_filename_to_uri(bytes.constData(), &error);
    if (!uri) {
        g_clear_error(&error);
        return;
    }
    // The uri only takes effect from READY, which unload() left us in.
    g_object_set(d->playbin, "uri", uri, nullptr);
    g_free(uri);
    d->au = isAuFile(path);

    const quint64 gen = d->generation.load();
    // Preroll in PAUSED so that a Pause right after this call is never heard. The loader opens
    // the file; this thread waits for it no longer than the preroll may take.
    auto job = std::make_shared<LoadJob>();
    job->playbin = GST_ELEMENT(gst_object_ref(d->playbin));
    job->path = bytes;
    job->onlyRegularFiles = m_onlyRegularFiles;
    const auto bound = std::chrono::nanoseconds(kPrerollTimeout);
    if (!d->loader->load(job, std::chrono::duration_cast<std::chrono::milliseconds>(bound) + kLoaderGrace)) {
        d->abandonPipeline();
        return;
    }
    gst_object_unref(job->playbin);
    const GstStateChangeReturn ret = job->result;
    // The state can read SUCCESS while an ERROR is already posted, and FAILURE before it is: read both.
    if (ret != GST_STATE_CHANGE_SUCCESS || d->errorGeneration.load() == gen) {
        d->unload(GST_STATE_NULL);
        return;
    }
    d->open = true;
    // An mp3 without a Xing header has no duration yet; it comes later with DURATION_CHANGED.
    d->duration = prerolledDuration(d->playbin, &d->estimated);
    d->estimateCheckedAt = g_get_monotonic_time();

    d->playing = true;
    d->autoStartPending = true;
    QTimer::singleShot(0, this, [this, gen] {
        if (gen != d->generation.load() || !d->autoStartPending)
            return;
        d->autoStartPending = false;
        gst_element_set_state(d->playbin, GST_STATE_PLAYING);
    });
    QMetaObject::invokeMethod(
        this,
        [this, gen] {
            if (gen == d->generation.load() && d->open)
                emit NewStream();
        },
        Qt::QueuedConnection);
}

double GstMediaPlayer::CurrentPosition() const
{
    if (!d->open)
        return 0;
    gint64 ns = 0;
    if (d->position(&ns))
        d->lastPosition = double(ns) / GST_SECOND;
    // A seek in a stream without an index lands by guess; its known end still bounds it.
    if (d->lengthFromEnd && d->lastPosition > d->duration)
        d->lastPosition = d->duration;
    return d->lastPosition;
}

void GstMediaPlayer::setCurrentPosition(double seconds)
{
    if (!d->open)
        return;
    d->seek(seconds);
}

double GstMediaPlayer::Duration() const
{
    if (!d->open)
        return 0;
    if (d->estimated)
        d->followEstimate();
    else if (d->duration <= 0)
        d->queryDuration(); // still unknown: cheap to ask again on every read
    return d->duration;
}

int GstMediaPlayer::PlayState() const
{
    if (!d->open || d->atEnd)
        return kStateStopped;
    return d->playing ? kStatePlaying : kStatePaused;
}

void GstMediaPlayer::Play()
{
    if (!d->open)
        return;
    d->autoStartPending = false;
    // At the end, playing from there reaches the end again, as it would from any other place.
    if (d->atEnd)
        d->seek(CurrentPosition());
    d->playing = true;
    d->forgetAnswer();
    gst_element_set_state(d->playbin, GST_STATE_PLAYING);
}

void GstMediaPlayer::Pause()
{
    if (!d->open)
        return;
    d->autoStartPending = false;
    d->playing = false;
    d->forgetAnswer();
    gst_element_set_state(d->playbin, GST_STATE_PAUSED);
}
