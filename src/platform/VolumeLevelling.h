#pragma once

#include "platform/LevellingMode.h"

#include <memory>
#include <optional>

typedef struct _GstElement GstElement;
typedef struct _GstTagList GstTagList;
struct LevellingChoice;

// The gains one song's tags give, in dB at the usual reference loudness (89 dB, -18 LUFS),
// already made safe: missing where a tag is missing or unusable.
struct SongGains
{
    std::optional<double> track;
    std::optional<double> album;
};

// Loudness levelling in the pipeline, right before the audio sink: the gain the mode picks from
// the song's tags (rgvolume), then, for a gain that raises the song, a limiter that keeps the
// result under full scale (rglimiter).
// Off leaves the samples as they are. A change of mode or fallback gain reaches every sink made
// here at its next buffer: the playing song changes level at once, without a seek or a gap.
// (Not playbin's "audio-filter": that sits before playbin's own queue of about a second, so a
// change would be heard that much later.)
class VolumeLevelling
{
public:
    // The gains tags are trusted within, and the range FallbackGain is held to: a file's tag past
    // them is bent back to them; one beyond any real file's (60 dB or more) or no number at all is
    // taken as no tag.
    static constexpr double LowestGain = -20.0;
    static constexpr double HighestGain = 10.0;
    static constexpr double UnusableGain = 60.0;

    VolumeLevelling();
    ~VolumeLevelling();
    VolumeLevelling(const VolumeLevelling &) = delete;
    VolumeLevelling &operator=(const VolumeLevelling &) = delete;

    // A bin of the levelling and sink, for playbin's "audio-sink", with a reference the caller
    // owns; the bin takes a reference of its own to sink. nullptr when the elements it needs are
    // not installed: then the sink plays without levelling.
    GstElement *levelledSink(GstElement *sink) const;
    // fallbackGain is what a song without gain tags gets in Track and Album, held to the range.
    void setLevelling(LevellingMode mode, double fallbackGain);

    // A tag's gain as it is used: nullopt for an unusable one, else held to the range.
    static std::optional<double> usableGain(double gain);
    static double heldFallbackGain(double gain);
    // What the tags of one tag list say, on top of what earlier lists of the same song said:
    // ReplayGain tags (corrected to the usual reference), else the R128 gains of Opus files.
    static SongGains gainsFromTags(const GstTagList *tags, SongGains earlier = {});
    // The gain in dB the mode gives a song with these gains.
    static double gainFor(LevellingMode mode, const SongGains &gains, double fallbackGain);

private:
    std::shared_ptr<LevellingChoice> m_shared;
};
