#pragma once

#include <QByteArray>

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

// A level of full scale in dB.
inline double levelDb(double linear)
{
    return 20.0 * std::log10(std::max(linear, 1e-9));
}

// What the player hands its audio sink (the fake one, or the sound server's), buffer by buffer:
// each buffer's level and where in the song it lies. Every audio sink made while one of these
// lives is recorded; samples of a new song replace those of the last.
class SinkRecorder
{
public:
    struct Block
    {
        double start = 0; // seconds into the song
        double end = 0;
        double sumOfSquares = 0;
        qint64 samples = 0;
        double peak = 0; // of full scale
    };

    SinkRecorder()
    {
        // Every bin's new child passes here; the player's audio sink is one of them.
        m_hook = g_signal_add_emission_hook(
            g_signal_lookup("element-added", GST_TYPE_BIN), 0, &SinkRecorder::onElementAdded, this, nullptr);
    }
    ~SinkRecorder()
    {
        g_signal_remove_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), m_hook);
        std::lock_guard lock(m_mutex);
        for (GstPad *pad : m_pads)
            gst_object_unref(pad);
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_blocks.clear();
    }

    // The furthest point of the song recorded so far, in seconds.
    double recordedUpTo() const
    {
        std::lock_guard lock(m_mutex);
        return m_blocks.empty() ? 0 : m_blocks.back().end;
    }

    // The level in dB of full scale between two points of the song, as the peak of the sine with
    // that RMS (so a tone at amplitude a reads levelDb(a)), and the highest sample there.
    double rmsDb(double from, double to, double *peak = nullptr) const
    {
        std::lock_guard lock(m_mutex);
        double sum = 0;
        qint64 count = 0;
        double highest = 0;
        for (const Block &b : m_blocks) {
            if (b.start >= from && b.end <= to) {
                sum += b.sumOfSquares;
                count += b.samples;
                highest = std::max(highest, b.peak);
            }
        }
        if (peak)
            *peak = highest;
        return count ? levelDb(std::sqrt(sum / count) * std::sqrt(2.0)) : -200;
    }

    std::vector<Block> blocks() const
    {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }

    bool sawSink() const
    {
        std::lock_guard lock(m_mutex);
        return !m_pads.empty();
    }

    // The volume the latest audio sink recorded keeps of its own (the sound server's stream volume,
    // the fake sink's stand-in for it); -1 when there is none.
    double sinkVolume() const
    {
        std::lock_guard lock(m_mutex);
        if (m_pads.empty())
            return -1;
        GstObject *sink = gst_pad_get_parent(m_pads.back());
        double volume = -1;
        if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "volume"))
            g_object_get(sink, "volume", &volume, nullptr);
        if (sink)
            gst_object_unref(sink);
        return volume;
    }

    // The sink was given samples in a format other than 16-bit or float, which this does not read.
    bool unreadableFormat() const
    {
        std::lock_guard lock(m_mutex);
        return m_unknownFormat;
    }

private:
    static gboolean onElementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer data)
    {
        if (count < 2)
            return TRUE;
        auto *self = static_cast<SinkRecorder *>(data);
        auto *element = GST_ELEMENT(g_value_get_object(&values[1]));
        GstElementFactory *factory = gst_element_get_factory(element);
        const QByteArray name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
        if (name != "fakeaudiosink" && name != "pulsesink" && name != "alsasink")
            return TRUE;
        if (GstPad *pad = gst_element_get_static_pad(element, "sink")) {
            gst_pad_add_probe(pad,
                GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                &SinkRecorder::onData, self, nullptr);
            std::lock_guard lock(self->m_mutex);
            self->m_pads.push_back(pad);
        }
        return TRUE;
    }

    static GstPadProbeReturn onData(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *self = static_cast<SinkRecorder *>(data);
        if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
                GstCaps *caps = nullptr;
                gst_event_parse_caps(event, &caps);
                const GstStructure *s = gst_caps_get_structure(caps, 0);
                std::lock_guard lock(self->m_mutex);
                self->m_format = gst_structure_get_string(s, "format");
                gst_structure_get_int(s, "rate", &self->m_rate);
                gst_structure_get_int(s, "channels", &self->m_channels);
            }
            return GST_PAD_PROBE_OK;
        }
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
            return GST_PAD_PROBE_OK;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return GST_PAD_PROBE_OK;
        std::lock_guard lock(self->m_mutex);
        Block block;
        qint64 frames = 0;
        if (self->m_format == "S16LE") {
            const auto *s = reinterpret_cast<const qint16 *>(map.data);
            block.samples = qint64(map.size / 2);
            for (qint64 i = 0; i < block.samples; ++i) {
                const double v = s[i] / 32768.0;
                block.sumOfSquares += v * v;
                block.peak = std::max(block.peak, std::abs(v));
            }
        } else if (self->m_format == "F32LE") {
            const auto *f = reinterpret_cast<const float *>(map.data);
            block.samples = qint64(map.size / 4);
            for (qint64 i = 0; i < block.samples; ++i) {
                block.sumOfSquares += double(f[i]) * f[i];
                block.peak = std::max(block.peak, std::abs(double(f[i])));
            }
        } else {
            self->m_unknownFormat = true;
        }
        frames = self->m_channels > 0 ? block.samples / self->m_channels : 0;
        block.start = GST_BUFFER_PTS(buffer) / double(GST_SECOND);
        block.end = block.start + (self->m_rate > 0 ? double(frames) / self->m_rate : 0);
        gst_buffer_unmap(buffer, &map);
        // A new song starts again from 0: what came before belongs to the last one.
        if (!self->m_blocks.empty() && block.start + 0.5 < self->m_blocks.back().start)
            self->m_blocks.clear();
        self->m_blocks.push_back(block);
        return GST_PAD_PROBE_OK;
    }

    gulong m_hook = 0;
    mutable std::mutex m_mutex;
    std::vector<GstPad *> m_pads;
    std::vector<Block> m_blocks;
    QByteArray m_format;
    int m_rate = 0;
    int m_channels = 0;
    bool m_unknownFormat = false;
};
