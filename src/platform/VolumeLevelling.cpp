#include "platform/VolumeLevelling.h"

#include <QByteArray>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// The loudness ReplayGain gains are measured against; a file that names another reference has its
// gains moved to this one.
constexpr double kReferenceLevel = 89.0;
// R128 gains (Opus files) are measured against -23 LUFS, ReplayGain's against -18 LUFS.
constexpr double kR128ToReplayGain = 5.0;

// An R128 gain from an extended comment "R128_TRACK_GAIN=-1280" (in 1/256 dB), when it is one.
std::optional<double> r128Gain(const gchar *comment, const char *key)
{
    const QByteArray text(comment);
    const int equals = text.indexOf('=');
    if (equals < 0 || text.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    bool ok = false;
    const int steps = text.mid(equals + 1).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return steps / 256.0 + kR128ToReplayGain;
}

std::optional<double> tagGain(const GstTagList *tags, const char *tag, double correction)
{
    double gain = 0;
    if (!gst_tag_list_get_double(tags, tag, &gain))
        return std::nullopt;
    return VolumeLevelling::usableGain(gain + correction);
}

bool hasGainTags(const GstTagList *tags)
{
    for (const char *tag : { GST_TAG_TRACK_GAIN, GST_TAG_TRACK_PEAK, GST_TAG_ALBUM_GAIN, GST_TAG_ALBUM_PEAK,
             GST_TAG_REFERENCE_LEVEL }) {
        if (gst_tag_list_get_tag_size(tags, tag) > 0)
            return true;
    }
    return false;
}

} // namespace

// What the user chose, shared by every filter made from one VolumeLevelling.
struct LevellingChoice
{
    std::mutex mutex;
    LevellingMode mode = LevellingMode::Off;
    double fallbackGain = 0;
    // Bumped at every change, so that each filter sees it at its next buffer.
    std::atomic<quint64> version { 1 };
};

namespace {

// One filter's own view, kept by the probe on its gain element's input and touched only by the
// streaming thread that feeds it.
struct FilterState
{
    std::shared_ptr<LevellingChoice> shared;
    GstElement *gain = nullptr; // rgvolume, inside the filter the probe lives in
    GstElement *limiter = nullptr;
    SongGains gains;
    quint64 appliedVersion = 0;
    bool gainsChanged = true;
};

// Sets the gain and the limiter for the song's tags and the current choice.
void applyLevelling(FilterState &state)
{
    LevellingMode mode;
    double fallback;
    {
        std::lock_guard lock(state.shared->mutex);
        mode = state.shared->mode;
        fallback = state.shared->fallbackGain;
        state.appliedVersion = state.shared->version.load();
    }
    state.gainsChanged = false;
    // rgvolume is given no tags of its own (the probe takes them out): it applies its fallback
    // gain, which is the gain chosen here. It would keep a song's tags into the next song of a
    // gapless change, could not be told to ignore them for Off, and trusts any gain below 60 dB.
    const double gain = VolumeLevelling::gainFor(mode, state.gains, fallback);
    g_object_set(state.gain, "fallback-gain", gain, nullptr);
    // Only a gain that raises the song can take it past full scale. The limiter rounds off every
    // sample above half of full scale, so it is left out otherwise: Off leaves the samples as
    // they are, and a loud song turned down keeps its peaks.
    g_object_set(state.limiter, "enabled", gboolean(gain > 0), nullptr);
}

GstPadProbeReturn watchGainInput(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto &state = *static_cast<FilterState *>(data);
    if (info->type & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST)) {
        if (state.gainsChanged || state.appliedVersion != state.shared->version.load())
            applyLevelling(state);
        return GST_PAD_PROBE_OK;
    }
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event)
        return GST_PAD_PROBE_OK;
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_STREAM_START:
        // A new song, also when one follows another without a stop.
        state.gains = {};
        state.gainsChanged = true;
        break;
    case GST_EVENT_TAG: {
        GstTagList *tags = nullptr;
        gst_event_parse_tag(event, &tags);
        if (!tags)
            break;
        const SongGains gains = VolumeLevelling::gainsFromTags(tags, state.gains);
        if (gains.track != state.gains.track || gains.album != state.gains.album) {
            state.gains = gains;
            state.gainsChanged = true;
        }
        if (!hasGainTags(tags))
            break;
        GstTagList *rest = gst_tag_list_copy(tags);
        for (const char *tag : { GST_TAG_TRACK_GAIN, GST_TAG_TRACK_PEAK, GST_TAG_ALBUM_GAIN,
                 GST_TAG_ALBUM_PEAK, GST_TAG_REFERENCE_LEVEL })
            gst_tag_list_remove_tag(rest, tag);
        GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_tag(rest);
        gst_event_unref(event);
        break;
    }
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

VolumeLevelling::VolumeLevelling()
    : m_shared(std::make_shared<LevellingChoice>())
{
}

VolumeLevelling::~VolumeLevelling() = default;

GstElement *VolumeLevelling::levelledSink(GstElement *sink) const
{
    GstElement *input = gst_element_factory_make("audioconvert", nullptr);
    GstElement *gain = gst_element_factory_make("rgvolume", nullptr);
    GstElement *limiter = gst_element_factory_make("rglimiter", nullptr);
    GstElement *output = gst_element_factory_make("audioconvert", nullptr);
    if (!sink || !input || !gain || !limiter || !output) {
        for (GstElement *element : { input, gain, limiter, output }) {
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        }
        return nullptr;
    }
    // Back from the limiter's floating-point samples without dither: at no gain the samples come
    // out exactly as they went in.
    g_object_set(output, "dithering", 0, "noise-shaping", 0, nullptr);
    // The gain is always what was chosen: rgvolume would otherwise cut a gain that could clip back
    // to no gain at all, where the limiter keeps the sound under full scale.
    g_object_set(gain, "headroom", HighestGain, "pre-amp", 0.0, nullptr);

    GstElement *bin = gst_bin_new(nullptr);
    gst_bin_add_many(GST_BIN(bin), input, gain, limiter, output, sink, nullptr);
    if (!gst_element_link_many(input, gain, limiter, output, sink, nullptr)) {
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    GstPad *binInput = gst_element_get_static_pad(input, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", binInput));
    gst_object_unref(binInput);

    auto *state = new FilterState;
    state->shared = m_shared;
    state->gain = gain;
    state->limiter = limiter;
    applyLevelling(*state);
    GstPad *gainInput = gst_element_get_static_pad(gain, "sink");
    gst_pad_add_probe(gainInput,
        GstPadProbeType(
            GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        &watchGainInput, state, [](gpointer p) { delete static_cast<FilterState *>(p); });
    gst_object_unref(gainInput);
    return GST_ELEMENT(gst_object_ref_sink(bin));
}

void VolumeLevelling::setLevelling(LevellingMode mode, double fallbackGain)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->mode = mode;
    m_shared->fallbackGain = heldFallbackGain(fallbackGain);
    ++m_shared->version;
}

std::optional<double> VolumeLevelling::usableGain(double gain)
{
    if (!std::isfinite(gain) || std::abs(gain) >= UnusableGain)
        return std::nullopt;
    return std::clamp(gain, LowestGain, HighestGain);
}

double VolumeLevelling::heldFallbackGain(double gain)
{
    return std::isfinite(gain) ? std::clamp(gain, LowestGain, HighestGain) : 0.0;
}

SongGains VolumeLevelling::gainsFromTags(const GstTagList *tags, SongGains earlier)
{
    double reference = kReferenceLevel;
    gst_tag_list_get_double(tags, GST_TAG_REFERENCE_LEVEL, &reference);
    const double correction = kReferenceLevel - reference;
    const std::optional<double> track = tagGain(tags, GST_TAG_TRACK_GAIN, correction);
    const std::optional<double> album = tagGain(tags, GST_TAG_ALBUM_GAIN, correction);
    std::optional<double> r128Track;
    std::optional<double> r128Album;
    const guint comments = gst_tag_list_get_tag_size(tags, GST_TAG_EXTENDED_COMMENT);
    for (guint i = 0; i < comments; ++i) {
        const gchar *comment = nullptr;
        if (!gst_tag_list_peek_string_index(tags, GST_TAG_EXTENDED_COMMENT, i, &comment) || !comment)
            continue;
        if (const auto g = r128Gain(comment, "R128_TRACK_GAIN"))
            r128Track = usableGain(*g);
        if (const auto g = r128Gain(comment, "R128_ALBUM_GAIN"))
            r128Album = usableGain(*g);
    }
    // ReplayGain tags first; an R128 gain only where the list has no ReplayGain tag for it.
    if (track)
        earlier.track = track;
    else if (r128Track && gst_tag_list_get_tag_size(tags, GST_TAG_TRACK_GAIN) == 0)
        earlier.track = r128Track;
    if (album)
        earlier.album = album;
    else if (r128Album && gst_tag_list_get_tag_size(tags, GST_TAG_ALBUM_GAIN) == 0)
        earlier.album = r128Album;
    return earlier;
}

double VolumeLevelling::gainFor(LevellingMode mode, const SongGains &gains, double fallbackGain)
{
    switch (mode) {
    case LevellingMode::Off:
        return 0.0;
    case LevellingMode::Track:
        // As rgvolume does: a song with only an album gain is levelled by it.
        return gains.track.value_or(gains.album.value_or(heldFallbackGain(fallbackGain)));
    case LevellingMode::Album:
        return gains.album.value_or(gains.track.value_or(heldFallbackGain(fallbackGain)));
    }
    return 0.0;
}
