#include "platform/DurationProbe.h"

#include "platform/GstElementChoice.h"
#include "platform/GstMediaPlayer.h"
#include "platform/GstSoundFont.h"
#include "platform/PathCodec.h"
#include "platform/StuckThreads.h"

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

// playbin's GstPlayFlags: audio only, as the player; and the decoder's own format, since nothing is
// heard and conversions would only cost time (the length comes from before the decoder).
constexpr int kPlayFlagAudio = 0x2;
constexpr int kPlayFlagNativeAudio = 0x20;

// One playbin, reused from file to file as the player reuses its own.
class Pipeline
{
public:
    Pipeline()
    {
        m_playbin = gst_element_factory_make("playbin", nullptr);
        if (!m_playbin)
            return;
        gst_object_ref_sink(m_playbin);
        g_object_set(m_playbin, "flags", kPlayFlagAudio | kPlayFlagNativeAudio, nullptr);
        // Prerolls as fast as the file decodes; the sink never plays anything.
        if (GstElement *sink = gst_element_factory_make("fakesink", nullptr)) {
            g_object_set(sink, "sync", FALSE, nullptr);
            g_object_set(m_playbin, "audio-sink", sink, nullptr);
        }
        giveMidiSoundFont(m_playbin);
        m_bus = gst_element_get_bus(m_playbin);
        gst_element_set_state(m_playbin, GST_STATE_READY);
    }
    ~Pipeline()
    {
        if (m_parse) {
            gst_element_set_state(m_parse, GST_STATE_NULL);
            gst_object_unref(m_parse);
        }
        if (!m_playbin)
            return;
        gst_element_set_state(m_playbin, GST_STATE_NULL);
        gst_object_unref(m_bus);
        gst_object_unref(m_playbin);
    }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    double measure(const QByteArray &path)
    {
        if (!m_playbin)
            return 0;
        // Only regular files: a named pipe or a device would hold the open for good.
        struct stat st
        {
        };
        if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return 0;
        double parsed = 0;
        switch (parsedLength(path, &parsed)) {
        case Parsed::Length:
            return parsed;
        case Parsed::TooLate:
            return 0;
        case Parsed::AsThePlayer:
            break;
        }
        GError *error = nullptr;
        gchar *uri = gst_filename_to_uri(path.constData(), &error);
        if (!uri) {
            g_clear_error(&error);
            return 0;
        }
        // The uri takes effect only from READY; the bus starts empty for each file.
        gst_element_set_state(m_playbin, m_failed ? GST_STATE_NULL : GST_STATE_READY);
        m_failed = false;
        gst_bus_set_flushing(m_bus, TRUE);
        gst_bus_set_flushing(m_bus, FALSE);
        g_object_set(m_playbin, "uri", uri, nullptr);
        g_free(uri);

        GstStateChangeReturn ret = gst_element_set_state(m_playbin, GST_STATE_PAUSED);
        if (ret != GST_STATE_CHANGE_FAILURE)
            ret = gst_element_get_state(
                m_playbin, nullptr, nullptr, GstClockTime(DurationProbe::PrerollTimeoutMs) * GST_MSECOND);
        // As in the player: the state may read SUCCESS with an ERROR already posted.
        GstMessage *err = gst_bus_pop_filtered(m_bus, GST_MESSAGE_ERROR);
        if (err)
            gst_message_unref(err);
        double seconds = 0;
        if (ret == GST_STATE_CHANGE_SUCCESS && !err) {
            // The player's own rule, so that both give a song the same length.
            seconds = prerolledDuration(m_playbin);
            // The player asks once more when its first answer was none.
            if (seconds <= 0)
                queryDuration(&seconds);
        } else {
            // After a failure only NULL resets playbin.
            m_failed = true;
        }
        return seconds;
    }

    // Lets the file go; measure() does so too if this was not called.
    void release()
    {
        if (m_playbin)
            gst_element_set_state(m_playbin, m_failed ? GST_STATE_NULL : GST_STATE_READY);
    }

private:
    enum class Parsed { Length, TooLate, AsThePlayer };

    // The length as the file's parser tells it, with no decoder and no sink of sound: the player
    // asks its pipeline, which asks that same parser, so for a file whose parser knows the length
    // (a header that says it, raw sound of a known size, a MIDI file) both give the same number,
    // for a fraction of the cost; for MIDI, without the synthesizer, which loads its sound font
    // anew for every file. Where the parser only guesses (an mp3 without a header), where a
    // stream is not sound the player can decode, or where anything fails, the file is measured
    // as the player opens it. TooLate: not even the parser answered within the player's bound.
    Parsed parsedLength(const QByteArray &path, double *seconds)
    {
        if (!m_parse && !makeParsePipeline())
            return Parsed::AsThePlayer;
        g_object_set(m_parseSource, "location", path.constData(), nullptr);
        Parsed result = Parsed::AsThePlayer;
        GstBus *bus = gst_element_get_bus(m_parse);
        gst_bus_set_flushing(bus, FALSE);
        if (gst_element_set_state(m_parse, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
            // The streams are found while the pipeline prerolls: its end is the message.
            GstMessage *message = gst_bus_timed_pop_filtered(bus,
                GstClockTime(DurationProbe::PrerollTimeoutMs) * GST_MSECOND,
                GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
            gint64 ns = 0;
            if (!message)
                result = Parsed::TooLate;
            else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE && decodable(m_parser)
                && gst_element_query_duration(m_parse, GST_FORMAT_TIME, &ns) && ns > 0) {
                *seconds = double(ns) / GST_SECOND;
                result = Parsed::Length;
            }
            if (message)
                gst_message_unref(message);
        }
        // Ready for the next file: no file held, no message left, no sink of the last streams.
        gst_element_set_state(m_parse, GST_STATE_NULL);
        gst_bus_set_flushing(bus, TRUE);
        gst_object_unref(bus);
        GList *sinks = nullptr;
        for (GList *l = GST_BIN_CHILDREN(m_parse); l; l = l->next)
            if (l->data != m_parseSource && l->data != m_parser)
                sinks = g_list_prepend(sinks, gst_object_ref(l->data));
        for (GList *l = sinks; l; l = l->next)
            gst_bin_remove(GST_BIN(m_parse), GST_ELEMENT(l->data));
        g_list_free_full(sinks, gst_object_unref);
        return result;
    }

    // A file source and a parser, kept from file to file as the playbin is: the parser reads the
    // registry's list of what it may plug when it is made, which is most of what it costs.
    bool makeParsePipeline()
    {
        GstElement *pipeline = gst_pipeline_new(nullptr);
        GstElement *source = gst_element_factory_make("filesrc", nullptr);
        GstElement *parser = gst_element_factory_make("parsebin", nullptr);
        if (!pipeline || !source || !parser) {
            for (GstElement *e : { pipeline, source, parser })
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            return false;
        }
        gst_object_ref_sink(pipeline);
        gst_bin_add_many(GST_BIN(pipeline), source, parser, nullptr);
        if (!gst_element_link(source, parser)) {
            gst_object_unref(pipeline);
            return false;
        }
        // Each stream the parser finds ends in a sink that only takes the first buffer.
        g_signal_connect(parser, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer bin) {
            GstElement *sink = gst_element_factory_make("fakesink", nullptr);
            if (!sink)
                return;
            g_object_set(sink, "sync", FALSE, nullptr);
            gst_bin_add(GST_BIN(bin), sink);
            gst_element_sync_state_with_parent(sink);
            GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
            gst_pad_link(pad, sinkPad);
            gst_object_unref(sinkPad);
        }),
            pipeline);
        m_parse = pipeline;
        m_parseSource = source;
        m_parser = parser;
        return true;
    }

    // Whether the parser found one stream, of sound the player decodes as its playbin would. (With
    // more, the player plays one of them, and its length may not be the longest.)
    static bool decodable(GstElement *parser)
    {
        int streams = 0;
        bool all = true;
        GstIterator *pads = gst_element_iterate_src_pads(parser);
        GValue item = G_VALUE_INIT;
        while (all && gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
            GstCaps *caps = gst_pad_get_current_caps(GST_PAD(g_value_get_object(&item)));
            const GstStructure *st = caps ? gst_caps_get_structure(caps, 0) : nullptr;
            const char *name = st ? gst_structure_get_name(st) : "";
            ++streams;
            if (g_str_equal(name, "audio/x-midi-event"))
                all = midiPlayable();
            // Raw AAC: the parser's length is a guess from the frames it has read so far.
            else if (g_strcmp0(gst_structure_get_string(st, "stream-format"), "adts") == 0)
                all = false;
            else if (g_str_has_prefix(name, "audio/") && !g_str_has_prefix(name, "audio/x-raw"))
                all = hasDecoderFor(caps);
            else if (!g_str_has_prefix(name, "audio/x-raw"))
                all = false;
            if (caps)
                gst_caps_unref(caps);
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(pads);
        return streams == 1 && all;
    }

    static bool hasDecoderFor(GstCaps *caps)
    {
        // The audio decoders playbin would choose among, read from the registry once.
        static GList *const decoders = gst_element_factory_list_get_elements(
            GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
        GList *usable = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
        const bool found = usable != nullptr;
        gst_plugin_feature_list_free(usable);
        return found;
    }

    bool queryDuration(double *seconds) const
    {
        gint64 ns = 0;
        if (!gst_element_query_duration(m_playbin, GST_FORMAT_TIME, &ns) || ns <= 0)
            return false;
        *seconds = double(ns) / GST_SECOND;
        return true;
    }

    GstElement *m_playbin = nullptr;
    GstBus *m_bus = nullptr;
    bool m_failed = false;
    // The pipeline that reads a length from the parser alone, made when first needed.
    GstElement *m_parse = nullptr;
    GstElement *m_parseSource = nullptr;
    GstElement *m_parser = nullptr;
};

// Threads of every probe given up in a file, by the file's mount. Never destroyed: a thread may
// come back while the program ends.
StuckThreads &stuckProbes()
{
    static auto *const threads = new StuckThreads(DurationProbe::MaxStuckWorkers, 8);
    return *threads;
}

using Clock = std::chrono::steady_clock;

} // namespace

// A thread with its pipeline. Shared with the thread, so that a worker given up while stuck in
// a file can finish (or never finish) without anyone waiting for it.
struct DurationProbe::Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable changed;
    // The file asked for, until its answer is taken; empty: none. Only the caller's thread
    // touches it.
    QString path;
    std::optional<QByteArray> pending;
    std::optional<double> result;
    // From the moment a file is given until the pipeline has let it go again.
    bool busy = false;
    // When the step under way (opening, or letting go) began.
    Clock::time_point stepStarted;
    bool quit = false;
    // Given up while busy: counted among the stuck on this mount until it comes back.
    bool abandoned = false;
    QByteArray stuckOn;
    // The file last given, kept while the pipeline lets it go (which can get stuck too).
    QByteArray file;
    std::thread thread;

    static void run(std::shared_ptr<Worker> self)
    {
        {
            Pipeline pipeline;
            std::unique_lock lock(self->mutex);
            for (;;) {
                self->wake.wait(lock, [&] { return self->quit || self->pending; });
                if (self->quit)
                    break;
                const QByteArray file = *self->pending;
                self->pending.reset();
                lock.unlock();
                const double seconds = pipeline.measure(file);
                lock.lock();
                self->result = seconds;
                // The answer is out; letting the file go overlaps with the next file on another
                // pipeline.
                self->stepStarted = Clock::now();
                self->changed.notify_all();
                lock.unlock();
                pipeline.release();
                lock.lock();
                self->busy = false;
                self->changed.notify_all();
            }
        }
        // The pipeline is gone: a thread given up on is back and ends.
        const std::lock_guard lock(self->mutex);
        if (self->abandoned)
            stuckProbes().remove(self->stuckOn);
    }

    static std::shared_ptr<Worker> make()
    {
        auto w = std::make_shared<Worker>();
        w->thread = std::thread(&Worker::run, w);
        return w;
    }
};

DurationProbe::DurationProbe()
    : m_workers(Pipelines)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // The player's own choice of elements, so that both read a file alike.
    chooseReliableElements();
}

DurationProbe::~DurationProbe()
{
    for (WorkerPtr &w : m_workers) {
        if (!w)
            continue;
        bool idle = false;
        {
            const std::lock_guard lock(w->mutex);
            idle = !w->busy;
        }
        if (idle) {
            // Nothing in a file: it ends at once.
            {
                const std::lock_guard lock(w->mutex);
                w->quit = true;
            }
            w->wake.notify_all();
            w->thread.join();
        } else {
            // Still in a file nobody waits for any more, perhaps stuck in it.
            abandon(w);
        }
    }
}

int DurationProbe::stuckWorkers()
{
    return stuckProbes().total();
}

void DurationProbe::abandon(WorkerPtr &worker)
{
    {
        const std::lock_guard lock(worker->mutex);
        worker->quit = true;
        if (worker->busy) {
            worker->abandoned = true;
            worker->stuckOn = stuckProbes().add(worker->file);
        }
    }
    worker->wake.notify_all();
    worker->thread.detach();
    worker.reset();
}

int DurationProbe::busyWorkers() const
{
    int busy = 0;
    for (const WorkerPtr &w : m_workers) {
        if (!w)
            continue;
        const std::lock_guard lock(w->mutex);
        busy += w->busy ? 1 : 0;
    }
    return busy;
}

bool DurationProbe::assign(WorkerPtr &worker, const QString &path)
{
    if (!worker)
        worker = Worker::make();
    const std::lock_guard lock(worker->mutex);
    worker->path = path;
    worker->result.reset();
    worker->pending = PathCodec::encodePath(path);
    worker->file = *worker->pending;
    worker->busy = true;
    worker->stepStarted = Clock::now();
    worker->wake.notify_all();
    return true;
}

DurationProbe::WorkerPtr *DurationProbe::workerFor(const QString &path)
{
    for (WorkerPtr &w : m_workers)
        if (w && w->path == path)
            return &w;
    return nullptr;
}

DurationProbe::WorkerPtr *DurationProbe::freeWorker(const QString &path, bool waitForOne)
{
    // The file's mount holds as many stuck threads as it may: it does not answer.
    const QByteArray file = PathCodec::encodePath(path);
    if (!stuckProbes().mayStart(file))
        return nullptr;
    for (;;) {
        // Every file being opened could get stuck: together with those stuck already on the
        // file's mount, no more than the cap.
        if (stuckProbes().mayStart(file, busyWorkers())) {
            WorkerPtr *empty = nullptr;
            for (WorkerPtr &w : m_workers) {
                if (!w) {
                    empty = empty ? empty : &w;
                    continue;
                }
                const std::lock_guard lock(w->mutex);
                if (!w->busy && w->path.isEmpty())
                    return &w;
            }
            if (empty)
                return empty;
            // Every pipeline holds a file measured ahead and never asked for: one gives way.
            for (WorkerPtr &w : m_workers) {
                const std::lock_guard lock(w->mutex);
                if (!w->busy) {
                    w->path.clear();
                    w->result.reset();
                    return &w;
                }
            }
        }
        if (!waitForOne)
            return nullptr;
        // Wait for the pipeline that has been at its step longest, up to the bound.
        WorkerPtr *oldest = nullptr;
        Clock::time_point since = Clock::time_point::max();
        for (WorkerPtr &w : m_workers) {
            if (!w)
                continue;
            const std::lock_guard lock(w->mutex);
            if (w->busy && w->stepStarted < since) {
                since = w->stepStarted;
                oldest = &w;
            }
        }
        // Nothing of ours under way: the threads stuck already fill the cap.
        if (!oldest)
            return nullptr;
        Worker &w = **oldest;
        const auto deadline = since + std::chrono::milliseconds(WaitBoundMs);
        std::unique_lock lock(w.mutex);
        w.changed.wait_until(lock, deadline, [&] { return !w.busy || w.stepStarted != since; });
        const bool late = w.busy && w.stepStarted == since;
        lock.unlock();
        if (late)
            abandon(*oldest);
    }
}

void DurationProbe::start(const QString &path)
{
    if (path.isEmpty() || workerFor(path))
        return;
    if (WorkerPtr *w = freeWorker(path, false))
        assign(*w, path);
}

double DurationProbe::duration(const QString &path)
{
    if (path.isEmpty())
        return 0;
    WorkerPtr *slot = workerFor(path);
    if (!slot) {
        slot = freeWorker(path, true);
        // The file system does not answer: as for the player, the file is unplayable at once.
        if (!slot)
            return 0;
        assign(*slot, path);
    }

    Worker &w = **slot;
    std::unique_lock lock(w.mutex);
    // Bounded from when the file was given to the pipeline, which may be before this call.
    const auto deadline = (w.result ? Clock::now() : w.stepStarted) + std::chrono::milliseconds(WaitBoundMs);
    w.changed.wait_until(lock, deadline, [&] { return w.result.has_value(); });
    if (w.result) {
        const double seconds = *w.result;
        w.result.reset();
        w.path.clear();
        return seconds;
    }
    // Stuck in the file system: leave the thread to it and start afresh for the next file.
    lock.unlock();
    abandon(*slot);
    return 0;
}
