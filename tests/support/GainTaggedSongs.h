#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gst/gst.h>

#include <optional>

// Tones with gain tags, made by the test through GStreamer's encoders.
namespace GainTaggedSongs {

// How a test file is tagged.
struct Tagging
{
    std::optional<double> trackGain;
    std::optional<double> albumGain;
    QStringList comments; // written as they are: "REPLAYGAIN_TRACK_GAIN=nan", "R128_TRACK_GAIN=-2560"
};

// A tone of seconds (a multiple of 0.1) at amplitude (of full scale) through encoder ("flacenc",
// "opusenc" into Ogg, ...); "" when an element is missing. FLAC is written in blocks of 4096
// samples, as most FLAC files are.
inline QString makeSong(
    const QString &path, const char *encoder, double amplitude, const Tagging &tagging, double seconds = 3.0)
{
    const QByteArray description
        = QByteArray("audiotestsrc wave=sine freq=440 samplesperbuffer=4410 num-buffers=")
        + QByteArray::number(int(seconds * 10)) + " volume=" + QByteArray::number(amplitude, 'f', 4)
        + " ! audio/x-raw,rate=" + (QByteArray(encoder) == "opusenc" ? "48000" : "44100")
        + ",channels=2 ! audioconvert ! " + encoder
        + (QByteArray(encoder) == "flacenc" ? " blocksize=4096" : "") + " name=encoder ! "
        + (QByteArray(encoder) == "opusenc" ? "oggmux ! " : "") + "filesink name=file";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return {};
    }
    GstElement *file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(file);
    GstElement *tagged = gst_bin_get_by_name(GST_BIN(pipeline), "encoder");
    GstTagList *tags = gst_tag_list_new_empty();
    if (tagging.trackGain)
        gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_TRACK_GAIN, *tagging.trackGain, nullptr);
    if (tagging.albumGain)
        gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_ALBUM_GAIN, *tagging.albumGain, nullptr);
    for (const QString &comment : tagging.comments)
        gst_tag_list_add(
            tags, GST_TAG_MERGE_APPEND, GST_TAG_EXTENDED_COMMENT, comment.toUtf8().constData(), nullptr);
    gst_tag_setter_merge_tags(GST_TAG_SETTER(tagged), tags, GST_TAG_MERGE_REPLACE);
    gst_tag_list_unref(tags);
    gst_object_unref(tagged);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return done ? path : QString();
}

} // namespace GainTaggedSongs
