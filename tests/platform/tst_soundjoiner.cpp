/*
 * Drives the joiner with scripted pieces of sound and checks, as plain text, what leaves it. Each
 * data row gives a list of steps and the list expected in return, both separated by spaces. A Rig
 * links one pad before the joiner and one after it, turns each step into a GStreamer call, and
 * writes down the buffers and events that arrive in the order they come. Comparing that record
 * with the row checks the joining, the order and the times at once, while a separate flag covers
 * the byte sizes.
 */
#include "platform/SoundJoiner.h"
#include "support/TestMain.h"

#include <gst/gst.h>

// The element that joins the sound into longer pieces before a sound server's sink: what comes
// out is the same sound, in the same order, with the same events between, only in fewer pieces.
// The test drives its pads itself, on its own thread, so each step's effect is seen at once.
class TestSoundJoiner : public QObject
{
    Q_OBJECT
private slots:
    // GStreamer must be initialised before a Rig creates pads or elements; Qt Test runs this once,
    // ahead of the other slots.
    void initTestCase() { gst_init(nullptr, nullptr); }
    void handsOnTheSameSoundInFewerPieces_data();
    void handsOnTheSameSoundInFewerPieces();
    void forgetsWhatItHeldWhenStopped();
};

namespace {
// 48 kHz stereo, 16 bits: a whole number of bytes in every millisecond, so that sizes and times
// agree exactly.
constexpr int kRate = 48000;
// 48 frames of 4 bytes (two channels of 2 bytes) make 192 bytes, so a 25 ms piece is 4800 bytes.
constexpr int kBytesPerMs = kRate / 1000 * 4;

struct Rig
{
    GstElement *joiner = nullptr;
    GstPad *feed = nullptr; // pushes into the joiner
    GstPad *catcher = nullptr; // receives what it hands on
    QStringList seen;
    // Starts true and is only ever cleared, so one wrong piece anywhere in a run is enough to fail
    // the row.
    bool sizesAgree = true;

    Rig()
    {
        // Sinking a floating reference makes it the Rig's own, which the destructor gives back.
        joiner = GST_ELEMENT(gst_object_ref_sink(SoundJoiner::make()));
        feed = gst_pad_new("feed", GST_PAD_SRC);
        catcher = gst_pad_new("catcher", GST_PAD_SINK);
        // The pad functions are static and are handed only the pad, so the way back to this Rig
        // travels with it.
        g_object_set_data(G_OBJECT(catcher), "rig", this);
        gst_pad_set_chain_function(catcher, &Rig::chain);
        gst_pad_set_event_function(catcher, &Rig::event);
        GstPad *input = gst_element_get_static_pad(joiner, "sink");
        GstPad *output = gst_element_get_static_pad(joiner, "src");
        gst_pad_link(feed, input);
        gst_pad_link(output, catcher);
        gst_object_unref(input);
        gst_object_unref(output);
        // An inactive pad refuses data as flushing, so the receiving end is opened before anything
        // can be pushed towards it.
        gst_pad_set_active(catcher, TRUE);
        gst_element_set_state(joiner, GST_STATE_PLAYING);
        gst_pad_set_active(feed, TRUE);
        // GStreamer wants stream-start, caps and segment, in this order, before the first buffer.
        gst_pad_push_event(feed, gst_event_new_stream_start("sound"));
        GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
            G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, kRate, "channels", G_TYPE_INT, 2, nullptr);
        gst_pad_push_event(feed, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(feed, gst_event_new_segment(&segment));
        // Drops whatever the opening events left in the record, so that a row lists only the
        // results of its own steps.
        seen.clear();
    }
    ~Rig()
    {
        // The feed closes first, so nothing more can enter; the element must be in the NULL state
        // before its last reference goes.
        gst_pad_set_active(feed, FALSE);
        gst_element_set_state(joiner, GST_STATE_NULL);
        gst_pad_set_active(catcher, FALSE);
        gst_object_unref(feed);
        gst_object_unref(catcher);
        gst_object_unref(joiner);
    }
    // The catcher holds this object's address and the destructor releases the references, so a
    // copy would release them twice.
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    static GstFlowReturn chain(GstPad *pad, GstObject *, GstBuffer *buffer)
    {
        auto *rig = static_cast<Rig *>(g_object_get_data(G_OBJECT(pad), "rig"));
        const qint64 start = qint64(GST_BUFFER_PTS(buffer) / GST_MSECOND);
        const qint64 length = qint64(GST_BUFFER_DURATION(buffer) / GST_MSECOND);
        QString text = QStringLiteral("%1+%2").arg(start).arg(length);
        if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_GAP))
            text.prepend('g');
        rig->seen << text;
        // The text shows only times; this ties them to the data. A piece recorded as "0+50" must
        // carry 9600 bytes.
        if (gsize(length * kBytesPerMs) != gst_buffer_get_size(buffer))
            rig->sizesAgree = false;
        // A chain function owns the buffer it is given, and an event function its event, so each
        // must release it.
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    }
    static gboolean event(GstPad *pad, GstObject *, GstEvent *event)
    {
        auto *rig = static_cast<Rig *>(g_object_get_data(G_OBJECT(pad), "rig"));
        rig->seen << QString::fromLatin1(GST_EVENT_TYPE_NAME(event));
        gst_event_unref(event);
        return TRUE;
    }

    // One step: "<start>+<length>" a piece of that many ms ("d" before it: marked as a
    // discontinuity, "g": a gap), "tag", "drain" (a drain query), "flush", "eos", "span<ms>".
    void step(const QString &what)
    {
        if (what == QLatin1String("tag")) {
            gst_pad_push_event(feed, gst_event_new_tag(gst_tag_list_new_empty()));
        } else if (what == QLatin1String("flush")) {
            gst_pad_push_event(feed, gst_event_new_flush_start());
            gst_pad_push_event(feed, gst_event_new_flush_stop(TRUE));
            GstSegment segment;
            gst_segment_init(&segment, GST_FORMAT_TIME);
            // A flush-stop clears the segment from the pads, so a new one is needed before sound
            // can follow.
            gst_pad_push_event(feed, gst_event_new_segment(&segment));
        } else if (what == QLatin1String("drain")) {
            GstQuery *query = gst_query_new_drain();
            gst_pad_peer_query(feed, query);
            gst_query_unref(query);
        } else if (what == QLatin1String("eos")) {
            gst_pad_push_event(feed, gst_event_new_eos());
        } else if (what.startsWith(QLatin1String("span"))) {
            SoundJoiner::setSpan(joiner, what.mid(4).toULongLong() * GST_MSECOND);
        } else {
            QString piece = what;
            // "drain" also begins with 'd', but was matched above and never gets here. "d50+25"
            // becomes a 4800-byte buffer at 50 ms, flagged as a discontinuity.
            const bool discont = piece.startsWith('d');
            const bool gap = piece.startsWith('g');
            if (discont || gap)
                piece.remove(0, 1);
            const qint64 start = piece.section('+', 0, 0).toLongLong();
            const qint64 length = piece.section('+', 1, 1).toLongLong();
            GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(length * kBytesPerMs), nullptr);
            GST_BUFFER_PTS(buffer) = GstClockTime(start) * GST_MSECOND;
            GST_BUFFER_DURATION(buffer) = GstClockTime(length) * GST_MSECOND;
            if (discont)
                GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
            if (gap)
                GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_GAP);
            // The push takes over the buffer, so there is nothing to release here.
            gst_pad_push(feed, buffer);
        }
    }
};
} // namespace

void TestSoundJoiner::handsOnTheSameSoundInFewerPieces_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("handedOn");
    QTest::newRow("no span: every piece as it comes") << "0+26 26+26 52+26 eos" << "0+26 26+26 52+26 eos";
    // Four pieces of 25 ms reach the span of 100; the remaining 50 ms fall short of it and come
    // out ahead of the eos.
    QTest::newRow("joined until the span, the rest at the end")
        << "span100 0+25 25+25 50+25 75+25 100+25 125+25 eos" << "0+100 100+50 eos";
    // 60 ms is below the span and 120 is past it: the joined piece goes out whole, not cut at 100.
    QTest::newRow("a piece past the span ends the join at once") << "span100 0+60 60+60 120+60 eos"
                                                                 << "0+120 120+60 eos";
    QTest::newRow("an event hands on what was held first")
        << "span100 0+25 25+25 tag 50+25 eos" << "0+50 tag 50+25 eos";
    QTest::newRow("a drain hands on what was held") << "span100 0+25 drain 25+25 eos" << "0+25 25+25 eos";
    QTest::newRow("a jump in time is not joined over") << "span100 0+25 25+25 500+25 525+25 eos"
                                                       << "0+50 500+50 eos";
    // The times run on without a break (the held sound ends at 50), so only the flag can cause the
    // split.
    QTest::newRow("a piece marked as a discontinuity starts a new join")
        << "span100 0+25 25+25 d50+25 75+25 eos" << "0+50 50+50 eos";
    QTest::newRow("a gap goes on by itself") << "span100 0+25 g25+25 50+25 eos" << "0+25 g25+25 50+25 eos";
    QTest::newRow("a flush forgets what was held") << "span100 0+25 25+25 flush 0+25 eos"
                                                   << "flush-start flush-stop segment 0+25 eos";
    QTest::newRow("the span set back to 0 hands on what was held")
        << "span100 0+25 25+25 span0 50+25 75+25 eos" << "0+50 50+25 75+25 eos";
}

void TestSoundJoiner::handsOnTheSameSoundInFewerPieces()
{
    QFETCH(QString, steps);
    QFETCH(QString, handedOn);
    // Each row gets a new Rig, so no span or held sound carries over from the row before.
    Rig rig;
    for (const QString &step : steps.split(' '))
        rig.step(step);
    QCOMPARE(rig.seen.join(' '), handedOn);
    QVERIFY2(rig.sizesAgree, "a piece's size did not match its length");
}

void TestSoundJoiner::forgetsWhatItHeldWhenStopped()
{
    // Held sound is never handed on after the element stopped, nor leaked (the leak checker of
    // the sanitizer build would tell).
    Rig rig;
    rig.step(QStringLiteral("span100"));
    rig.step(QStringLiteral("0+25"));
    // 25 ms is short of the 100 ms span, so the piece is still held here; going down to READY must
    // let neither sound nor event out.
    gst_element_set_state(rig.joiner, GST_STATE_READY);
    QCOMPARE(rig.seen.join(' '), QString());
}

TARN_TEST_MAIN(TestSoundJoiner)
#include "tst_soundjoiner.moc"
