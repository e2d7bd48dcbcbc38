#include "platform/DurationProbe.h"

#include "platform/GstMediaPlayer.h"
#include "platform/GstSoundFont.h"
#include "platform/PathCodec.h"

#include <QCoreApplication>

#include <gst/gst.h>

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

// While an answer is late, the waiting caller lets events run this often.
constexpr auto kEventSlice = std::chrono::milliseconds(50);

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
};

} // namespace

// A thread with its pipeline. Shared with the thread, so that a worker given up while stuck in
// a file can finish (or never finish) without anyone waiting for it.
struct DurationProbe::Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    // The file asked for and, once measured, its length; empty path: free.
    QString path;
    std::optional<QByteArray> pending;
    std::optional<double> result;
    bool quit = false;
    std::thread thread;

    static void run(std::shared_ptr<Worker> self)
    {
        Pipeline pipeline;
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->quit || self->pending; });
            if (self->quit)
                return;
            const QByteArray file = *self->pending;
            self->pending.reset();
            lock.unlock();
            const double seconds = pipeline.measure(file);
            lock.lock();
            self->result = seconds;
            self->done.notify_all();
            // The answer is out; letting the file go overlaps with the next file on the other
            // pipeline.
            lock.unlock();
            pipeline.release();
            lock.lock();
        }
    }

    static std::shared_ptr<Worker> make()
    {
        auto w = std::make_shared<Worker>();
        w->thread = std::thread(&Worker::run, w);
        return w;
    }

    void stop(bool join)
    {
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        if (join)
            thread.join();
        else
            thread.detach();
    }
};

DurationProbe::DurationProbe()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

DurationProbe::~DurationProbe()
{
    // A pipeline still busy with a file nobody waits for any more may be stuck in it.
    for (auto &w : m_workers)
        if (w)
            w->stop(w->path.isEmpty());
}

void DurationProbe::assign(std::shared_ptr<Worker> &worker, const QString &path)
{
    if (!worker)
        worker = Worker::make();
    const std::lock_guard lock(worker->mutex);
    worker->path = path;
    worker->result.reset();
    worker->pending = PathCodec::encodePath(path);
    worker->wake.notify_all();
}

std::shared_ptr<DurationProbe::Worker> *DurationProbe::freeWorker()
{
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<Worker> &w = m_workers[(m_next + i) % 2];
        if (!w || w->path.isEmpty()) {
            m_next = (m_next + i + 1) % 2;
            return &w;
        }
    }
    return nullptr;
}

void DurationProbe::start(const QString &path)
{
    if (path.isEmpty())
        return;
    for (auto &w : m_workers)
        if (w && w->path == path)
            return;
    if (std::shared_ptr<Worker> *w = freeWorker())
        assign(*w, path);
}

double DurationProbe::duration(const QString &path)
{
    if (path.isEmpty())
        return 0;
    std::shared_ptr<Worker> *slot = nullptr;
    for (auto &w : m_workers)
        if (w && w->path == path)
            slot = &w;
    if (!slot) {
        slot = freeWorker();
        if (!slot) {
            // Both pipelines hold files nobody asked for yet: the older one gives way.
            slot = &m_workers[m_next];
            duration(QString((*slot)->path));
            slot = freeWorker();
        }
        assign(*slot, path);
    }

    Worker &w = **slot;
    std::unique_lock lock(w.mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitBoundMs);
    while (!w.result) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        if (w.done.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kEventSlice, deadline - now),
                [&] { return w.result.has_value(); }))
            break;
        // A slow file: the window keeps repainting meanwhile.
        lock.unlock();
        QCoreApplication::processEvents();
        lock.lock();
    }
    if (w.result) {
        const double seconds = *w.result;
        w.result.reset();
        w.path.clear();
        return seconds;
    }
    // Stuck in the file system: leave the thread to it and start afresh for the next file.
    lock.unlock();
    std::shared_ptr<Worker> stuck = std::move(*slot);
    stuck->stop(false);
    return 0;
}
