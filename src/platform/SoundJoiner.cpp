/*
 * A GStreamer element with one sink and one source pad that joins successive raw audio buffers
 * into longer ones. chain() collects them in held and pushes the result once it lasts the span;
 * what cannot be joined goes through unchanged, after anything held. Serialized events and queries
 * push the held sound out before they travel on, while a flush or a stop drops it. The span is
 * shared between threads under the object lock, and the rest of the joining state belongs to the
 * streaming thread.
 */
#include "platform/SoundJoiner.h"

#include <gst/gst.h>

namespace {

// GObject allocates this as plain memory and runs no C++ constructor, so tarn_sound_joiner_init()
// sets the fields. The parent must stay the first member, or the casts between the two types
// break.
struct TarnSoundJoiner
{
    GstElement parent;
    GstPad *sinkPad;
    GstPad *srcPad;
    // Read by the streaming thread, set by any: under the object lock.
    guint64 spanNs;
    // Only the streaming thread touches these (and the state change, once it has stopped).
    GstBuffer *held;
    // Where the next piece must start to be joined: the last joined piece's time plus its
    // duration, or GST_CLOCK_TIME_NONE when nothing is held.
    GstClockTime heldEnd;
    // Set from the caps event; until one names raw audio, every piece passes straight through.
    bool raw;
};

struct TarnSoundJoinerClass
{
    GstElementClass parentClass;
};

GType joinerType();
#define TARN_JOINER(object) (reinterpret_cast<TarnSoundJoiner *>(object))

// Defines tarn_sound_joiner_get_type() and tarn_sound_joiner_parent_class, and expects the init
// and class_init functions below under exactly these names.
G_DEFINE_TYPE(TarnSoundJoiner, tarn_sound_joiner, GST_TYPE_ELEMENT)

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// A piece ends where the next one must begin to count as following it, to within this.
constexpr GstClockTime kFollowTolerance = GST_MSECOND;

void dropHeld(TarnSoundJoiner *self)
{
    if (self->held)
        gst_buffer_unref(self->held);
    self->held = nullptr;
    self->heldEnd = GST_CLOCK_TIME_NONE;
}

// Clears the fields before pushing, because gst_pad_push() takes the buffer over even when it
// fails. With nothing held it reports GST_FLOW_OK.
GstFlowReturn pushHeld(TarnSoundJoiner *self)
{
    GstBuffer *held = self->held;
    self->held = nullptr;
    self->heldEnd = GST_CLOCK_TIME_NONE;
    return held ? gst_pad_push(self->srcPad, held) : GST_FLOW_OK;
}

// Without both a time and a duration the end of a piece cannot be worked out, so such a piece is
// not held.
bool joinable(const TarnSoundJoiner *self, GstBuffer *buffer)
{
    return self->raw && GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer)
        && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_GAP)
        && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER);
}

// Owns the buffer it is given, so each path must push it, hold it or release it. With a span of
// 100 ms and pieces of 26 ms, the held sound grows to 26, 52 and 78 ms, and goes out with the
// fourth piece at 104 ms.
GstFlowReturn chain(GstPad *, GstObject *parent, GstBuffer *buffer)
{
    TarnSoundJoiner *self = TARN_JOINER(parent);
    GST_OBJECT_LOCK(self);
    // Copied so that the lock is free again before any push, which runs the code of the elements
    // downstream.
    const guint64 span = self->spanNs;
    GST_OBJECT_UNLOCK(self);
    if (span == 0 || !joinable(self, buffer)) {
        const GstFlowReturn ret = pushHeld(self);
        if (ret != GST_FLOW_OK) {
            // The push of the held sound failed, so this buffer was not handed on and is still
            // ours to release.
            gst_buffer_unref(buffer);
            return ret;
        }
        return gst_pad_push(self->srcPad, buffer);
    }
    const GstClockTime start = GST_BUFFER_PTS(buffer);
    if (self->held) {
        // With heldEnd at 100 ms, a start from 99 to 101 ms follows. The tolerance is added on
        // either side instead of subtracted, since these times are unsigned and a difference could
        // wrap.
        const bool follows = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT)
            && start + kFollowTolerance >= self->heldEnd && start <= self->heldEnd + kFollowTolerance;
        if (!follows) {
            const GstFlowReturn ret = pushHeld(self);
            if (ret != GST_FLOW_OK) {
                gst_buffer_unref(buffer);
                return ret;
            }
        }
    }
    const GstClockTime end = start + GST_BUFFER_DURATION(buffer);
    if (!self->held) {
        self->held = buffer;
    } else {
        // Read first: gst_buffer_append() takes the buffer over, and it may be gone afterwards.
        const guint64 offsetEnd = GST_BUFFER_OFFSET_END(buffer);
        // Joins the memories without copying them; the first piece's time and flags stay.
        self->held = gst_buffer_append(self->held, buffer);
        // Measured from the first piece's start to the newest end, so small gaps or overlaps
        // within the tolerance do not add up as an error.
        GST_BUFFER_DURATION(self->held) = end - GST_BUFFER_PTS(self->held);
        GST_BUFFER_OFFSET_END(self->held) = offsetEnd;
    }
    self->heldEnd = end;
    // A first piece that already lasts the span leaves in the same call.
    if (end - GST_BUFFER_PTS(self->held) >= span)
        return pushHeld(self);
    return GST_FLOW_OK;
}

gboolean sinkEvent(GstPad *pad, GstObject *parent, GstEvent *event)
{
    TarnSoundJoiner *self = TARN_JOINER(parent);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_START:
        // Not on the streaming thread: what is held is forgotten at the flush's stop.
        return gst_pad_event_default(pad, parent, event);
    // Needs its own case: this event is serialized, so the default branch would push the old sound
    // instead of dropping it.
    case GST_EVENT_FLUSH_STOP:
        dropHeld(self);
        return gst_pad_event_default(pad, parent, event);
    case GST_EVENT_CAPS: {
        // The held sound is in the old format and must leave before the new caps do.
        pushHeld(self);
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure *structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        self->raw = structure && gst_structure_has_name(structure, "audio/x-raw");
        return gst_pad_event_default(pad, parent, event);
    }
    // The end of the stream comes this way too, so a last piece shorter than the span is still
    // heard.
    default:
        // Whatever the event says concerns the sound after what is held.
        if (GST_EVENT_IS_SERIALIZED(event))
            pushHeld(self);
        return gst_pad_event_default(pad, parent, event);
    }
}

gboolean sinkQuery(GstPad *pad, GstObject *parent, GstQuery *query)
{
    // A query in the stream's order (a drain before a change of format, a new allocation) wants
    // everything before it gone on; held pieces might also be buffers upstream waits to get back.
    if (GST_QUERY_IS_SERIALIZED(query))
        pushHeld(TARN_JOINER(parent));
    return gst_pad_query_default(pad, parent, query);
}

GstStateChangeReturn changeState(GstElement *element, GstStateChange transition)
{
    // The parent class goes first, as it is what stops the pads; dropping the buffer earlier could
    // collide with a running chain().
    const GstStateChangeReturn ret = GST_ELEMENT_CLASS(tarn_sound_joiner_parent_class)->change_state(element, transition);
    // The pads are deactivated by now, so no streaming thread holds anything.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        dropHeld(TARN_JOINER(element));
    return ret;
}

void finalize(GObject *object)
{
    // Covers an element released with sound still held. The parent's finalize comes last because
    // it ends the instance.
    dropHeld(TARN_JOINER(object));
    G_OBJECT_CLASS(tarn_sound_joiner_parent_class)->finalize(object);
}

void tarn_sound_joiner_class_init(TarnSoundJoinerClass *klass)
{
    auto *elementClass = GST_ELEMENT_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = &finalize;
    elementClass->change_state = &changeState;
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Sound joiner", "Filter/Audio",
        "Hands raw sound on in longer pieces", "Tarn Audio Player");
}

void tarn_sound_joiner_init(TarnSoundJoiner *self)
{
    self->sinkPad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkPad, &chain);
    gst_pad_set_event_function(self->sinkPad, &sinkEvent);
    gst_pad_set_query_function(self->sinkPad, &sinkQuery);
    // The proxy flags pass caps, allocation and scheduling queries through to the other side, so
    // the neighbours negotiate as if linked directly.
    GST_PAD_SET_PROXY_CAPS(self->sinkPad);
    GST_PAD_SET_PROXY_ALLOCATION(self->sinkPad);
    GST_PAD_SET_PROXY_SCHEDULING(self->sinkPad);
    // The element owns its pads from here on; sinkPad and srcPad are plain pointers that
    // finalize() does not release.
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);
    self->srcPad = gst_pad_new_from_static_template(&srcTemplate, "src");
    GST_PAD_SET_PROXY_CAPS(self->srcPad);
    GST_PAD_SET_PROXY_ALLOCATION(self->srcPad);
    GST_PAD_SET_PROXY_SCHEDULING(self->srcPad);
    gst_element_add_pad(GST_ELEMENT(self), self->srcPad);
    self->spanNs = 0;
    self->held = nullptr;
    self->heldEnd = GST_CLOCK_TIME_NONE;
    self->raw = false;
}

bool isJoiner(GstElement *element)
{
    return element && G_TYPE_CHECK_INSTANCE_TYPE(element, joinerType());
}

GType joinerType()
{
    return tarn_sound_joiner_get_type();
}

} // namespace

namespace SoundJoiner {

GstElement *make()
{
    return GST_ELEMENT(g_object_new(joinerType(), nullptr));
}

// Leaves any other element, or null, untouched. Sound already held is not pushed by the change
// itself: after a switch to 0 it goes out when the next piece, event or serialized query arrives.
void setSpan(GstElement *joiner, guint64 spanNs)
{
    if (!isJoiner(joiner))
        return;
    GST_OBJECT_LOCK(joiner);
    TARN_JOINER(joiner)->spanNs = spanNs;
    GST_OBJECT_UNLOCK(joiner);
}

guint64 span(GstElement *joiner)
{
    if (!isJoiner(joiner))
        return 0;
    GST_OBJECT_LOCK(joiner);
    const guint64 spanNs = TARN_JOINER(joiner)->spanNs;
    GST_OBJECT_UNLOCK(joiner);
    return spanNs;
}

} // namespace SoundJoiner
