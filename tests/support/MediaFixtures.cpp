/*
 * Makes small audio files on demand and hands back their paths. Tones and the variable-bitrate mp3
 * come from a GStreamer pipeline description that ends in a file sink called "out", which
 * runPipeline runs to its end; one mp3 comes from the lame program, fed with a wav tone made here;
 * the others are put together from bytes in memory. The file name is the only key to the cache, so
 * whatever changes a fixture's contents must change its name too, or an older file in the same
 * folder is handed out instead.
 */
#include "support/MediaFixtures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gst/gst.h>

#include <cmath>

namespace MediaFixtures {

namespace {

// Fixtures are a few seconds of audio; anything slower than this is a broken pipeline.
constexpr GstClockTime kEncodeTimeout = 30 * GST_SECOND;
// toneAtRate leaves this rate out of the file name, so tone() and toneAtRate() at 44100 share one
// file.
constexpr int kRate = 44100;
// 441 frames, so a num-buffers of 200 makes 2 s.
constexpr int kSamplesPerBuffer = kRate / 100; // 10 ms buffers

// Encoders after the raw tone, per extension; the file sink is appended by makeTone.
QByteArray encoderFor(const QString &ext)
{
    if (ext == QLatin1String("wav"))
        return "audioconvert ! audio/x-raw,format=S16LE ! wavenc";
    if (ext == QLatin1String("mp3"))
        return "audioconvert ! lamemp3enc target=bitrate bitrate=128 cbr=true";
    if (ext == QLatin1String("wma"))
        return "audioconvert ! avenc_wmav2 ! asfmux";
    // Both au and aiff store their samples big-endian, hence S16BE here and for aiffmux below.
    if (ext == QLatin1String("snd") || ext == QLatin1String("au"))
        return "audioconvert ! audio/x-raw,format=S16BE ! avmux_au";
    if (ext == QLatin1String("flac"))
        return "audioconvert ! flacenc";
    if (ext == QLatin1String("ogg"))
        return "audioconvert ! vorbisenc ! oggmux";
    // Ogg audio of another codec than Vorbis: FLAC in Ogg.
    if (ext == QLatin1String("oga"))
        return "audioconvert ! flacenc ! oggmux";
    // Opus has no 44.1 kHz mode, so audioresample brings the tone to a rate that opusenc takes.
    if (ext == QLatin1String("opus"))
        return "audioconvert ! audioresample ! opusenc ! oggmux";
    if (ext == QLatin1String("m4a"))
        return "audioconvert ! avenc_aac ! mp4mux";
    // Raw AAC in ADTS frames, as .aac files hold it.
    if (ext == QLatin1String("aac"))
        return "audioconvert ! voaacenc ! audio/mpeg,stream-format=adts ! aacparse";
    if (ext == QLatin1String("aif") || ext == QLatin1String("aiff"))
        return "audioconvert ! audio/x-raw,format=S16BE ! aiffmux";
    if (ext == QLatin1String("wv"))
        return "audioconvert ! wavpackenc";
    // The empty chain tells toneAtRate to give up before it touches the folder. The comparisons
    // are case-sensitive, so "WAV" ends here as well.
    return {};
}

// Blocks until the pipeline has ended, failed or run out of time. The description must hold an
// element named "out" with a location property, because the path is only filled in here. True
// means that the stream reached its end and the file carries its final name.
bool runPipeline(const QByteArray &description, const QString &target)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    // gst_parse_launch can return a pipeline and set an error as well, so either sign counts as
    // failure and both results are released.
    if (!pipeline || error) {
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    // Written beside the target and renamed, so a half-made file is never taken for a cached one.
    const QString partial = target + QLatin1String(".part");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // Set as a property instead of being written into the description, so spaces or quotes in the
    // path never meet the pipeline parser.
    g_object_set(sink, "location", QFile::encodeName(partial).constData(), nullptr);
    // gst_bin_get_by_name gave a reference of its own; the pipeline still holds the sink after
    // this.
    gst_object_unref(sink);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_timed_pop_filtered(
        bus, kEncodeTimeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // msg is null when the time runs out, so a timeout fails in the same way as an error message.
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // NULL finishes the muxers' headers (durations, sizes) before the file is closed.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename does not overwrite, so a file already under the final name has to go first.
    QFile::remove(target);
    return QFile::rename(partial, target);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // For an empty array write returns 0, which equals its size, so empty() succeeds as well.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The same seed gives the same bytes on every run, so a test that fails on them can be repeated.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(gen.bounded(256));
    return bytes;
}

// RIFF fields are little-endian whatever the host's byte order: 16 is stored as 10 00 00 00 in
// hex.
void appendLe32(QByteArray &out, quint32 v)
{
    char buf[4];
    qToLittleEndian(v, buf);
    out.append(buf, 4);
}

void appendLe16(QByteArray &out, quint16 v)
{
    char buf[2];
    qToLittleEndian(v, buf);
    out.append(buf, 2);
}

// Only makes the folder and joins the path; each caller looks for the file itself.
QString cached(const QString &dir, const QString &name)
{
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

} // namespace

QString folder()
{
    // Created on the first call; its destructor removes the folder and its contents at normal
    // program exit.
    static QTemporaryDir dir;
    return dir.path();
}

QString tone(const QString &dir, const QString &ext, double seconds)
{
    return toneAtRate(dir, ext, seconds, kRate);
}

QString toneAtRate(const QString &dir, const QString &ext, double seconds, int rate)
{
    const QByteArray encoder = encoderFor(ext);
    if (encoder.isEmpty())
        return {};
    // 1.234 s becomes 123 buffers and the name "tone-1230ms.wav"; at 48000 Hz it is
    // "tone-1230ms-48000hz.wav".
    const int buffers = int(std::lround(seconds * 100));
    const QString rateText = rate == kRate ? QString() : QStringLiteral("-%1hz").arg(rate);
    const QString path = cached(dir, QStringLiteral("tone-%1ms%2.%3").arg(buffers * 10).arg(rateText, ext));
    if (QFileInfo::exists(path))
        return path;
    // rate / 100 samples keep a buffer at 10 ms whatever the rate (480 at 48000 Hz), so the buffer
    // count alone sets the length.
    const QByteArray description = QByteArray("audiotestsrc num-buffers=") + QByteArray::number(buffers)
        + " samplesperbuffer=" + QByteArray::number(rate / 100) + " freq=440 volume=0.2"
        + " ! audio/x-raw,rate=" + QByteArray::number(rate) + ",channels=2 ! " + encoder
        + " ! filesink name=out";
    return runPipeline(description, path) ? path : QString();
}

QString lameMp3(const QString &dir, double seconds)
{
    const QString wav = tone(dir, QStringLiteral("wav"), seconds);
    if (wav.isEmpty())
        return {};
    const int buffers = int(std::lround(seconds * 100));
    const QString path = cached(dir, QStringLiteral("lame-%1ms.mp3").arg(buffers * 10));
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QLatin1String(".part");
    QProcess lame;
    lame.start(QStringLiteral("lame"),
        { QStringLiteral("--quiet"), QStringLiteral("--cbr"), QStringLiteral("-b"), QStringLiteral("128"), wav,
            partial });
    // waitForFinished also returns false when the program could not be started, so a missing lame
    // ends here too.
    if (!lame.waitForFinished(30000) || lame.exitStatus() != QProcess::NormalExit || lame.exitCode() != 0) {
        lame.kill();
        QFile::remove(partial);
        return {};
    }
    return QFile::rename(partial, path) ? path : QString();
}

QString vbrMp3WithoutHeader(const QString &dir, double seconds)
{
    const int buffers = int(std::lround(seconds * 100));
    const QString path = cached(dir, QStringLiteral("vbr-%1ms.mp3").arg(buffers * 10));
    if (QFileInfo::exists(path))
        return path;
    // For 3 s that is 50 buffers of noise and 250 of silence.
    constexpr int noise = 50; // half a second
    // lamemp3enc writes frames only; the Xing header would come from xingmux, left out here.
    const QByteArray raw = " samplesperbuffer=" + QByteArray::number(kSamplesPerBuffer)
        + " ! audio/x-raw,rate=" + QByteArray::number(kRate) + ",channels=2 ! c. ";
    // concat plays its inputs one after another, noise first. At least one buffer of silence is
    // asked for, since a short length would take the count to zero or below, and -1 means endless
    // to a GStreamer source.
    const QByteArray description
        = "concat name=c ! audioconvert ! lamemp3enc target=quality quality=0 ! filesink name=out "
          "audiotestsrc wave=white-noise volume=0.8 num-buffers="
        + QByteArray::number(noise) + raw
        + "audiotestsrc wave=silence num-buffers=" + QByteArray::number(qMax(1, buffers - noise)) + raw;
    return runPipeline(description, path) ? path : QString();
}

QString midi(const QString &dir)
{
    const QString path = cached(dir, QStringLiteral("notes.mid"));
    if (QFileInfo::exists(path))
        return path;
    // 96 ticks to the quarter at 375000 us per quarter: each quarter note lasts 0.375 s.
    QByteArray track;
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    track.append("\x00\xFF\x51\x03\x05\xB8\xD8", 7); // tempo
    track.append("\x00\xC0\x00", 3); // program 0, piano
    // Each event starts with its delay in ticks: 0 before the note on, 96 before the note off.
    // Four notes in a row give 4 * 0.375 = 1.5 s, the value of midiSeconds(), so the two must
    // change together.
    for (const char note : { char(60), char(64), char(67), char(72) }) {
        track.append('\x00');
        track.append('\x90');
        track.append(note);
        track.append('\x60'); // note on, velocity 96
        track.append('\x60'); // 96 ticks later
        track.append('\x80');
        track.append(note);
        track.append('\x40'); // note off
    }
    track.append("\x00\xFF\x2F\x00", 4); // end of track

    // A 6-byte header: format 0, one track, 0x60 = 96 ticks to the quarter.
    QByteArray file("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14);
    file.append("MTrk", 4);
    char len[4];
    // MIDI lengths are big-endian. Here 7 + 3 + 4 * 8 + 4 = 46 bytes, stored as 00 00 00 2E.
    qToBigEndian(quint32(track.size()), len);
    file.append(len, 4);
    file.append(track);
    return writeFile(path, file) ? path : QString();
}

QString corrupt(const QString &dir)
{
    const QString path = cached(dir, QStringLiteral("corrupt.mp3"));
    if (!QFileInfo::exists(path) && !writeFile(path, randomBytes(64 * 1024, 20240611)))
        return {};
    return path;
}

QString wavWithGarbage(const QString &dir)
{
    const QString path = cached(dir, QStringLiteral("garbage-after-header.wav"));
    if (QFileInfo::exists(path))
        return path;
    constexpr quint32 channels = 2, bits = 16;
    constexpr quint32 blockAlign = channels * bits / 8;
    // 10 * 44100 * 4 = 1764000 bytes.
    constexpr quint32 promised = 10 * kRate * blockAlign; // the header claims 10 s
    QByteArray bytes("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk's header make 36.
    appendLe32(bytes, 36 + promised);
    bytes.append("WAVEfmt ", 8);
    appendLe32(bytes, 16);
    appendLe16(bytes, 1); // PCM
    appendLe16(bytes, channels);
    appendLe32(bytes, kRate);
    appendLe32(bytes, kRate * blockAlign);
    appendLe16(bytes, blockAlign);
    appendLe16(bytes, bits);
    bytes.append("data", 4);
    appendLe32(bytes, promised);
    // 8192 bytes are 2048 frames, about 46 ms of the promised 10 s.
    bytes.append(randomBytes(8 * 1024, 7));
    return writeFile(path, bytes) ? path : QString();
}

QString empty(const QString &dir)
{
    const QString path = cached(dir, QStringLiteral("empty.mp3"));
    if (!QFileInfo::exists(path) && !writeFile(path, {}))
        return {};
    return path;
}

} // namespace MediaFixtures
