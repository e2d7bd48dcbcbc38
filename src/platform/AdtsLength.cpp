#include "platform/AdtsLength.h"

#include <gst/gst.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>

namespace AdtsLength {

namespace {

// As much of the file as is read: some hundreds of frames at the usual rates.
constexpr qint64 ReadBytes = 256 * 1024;
constexpr int HeaderBytes = 7;
constexpr int SamplesPerBlock = 1024;
constexpr int Rates[] = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350 };

struct Frame
{
    int bytes = 0;
    int rate = 0;
    int samples = 0;
};

// The ADTS header at p (at least HeaderBytes): a 12-bit sync word, layer 0, a known rate and a
// length that holds at least the header.
bool parseHeader(const std::uint8_t *p, Frame *frame)
{
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
        return false;
    const int rateIndex = (p[2] >> 2) & 0x0F;
    if (rateIndex >= int(std::size(Rates)))
        return false;
    frame->bytes = ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
    frame->rate = Rates[rateIndex];
    frame->samples = SamplesPerBlock * ((p[6] & 0x03) + 1);
    return frame->bytes >= HeaderBytes;
}

qint64 readAt(int fd, qint64 offset, QByteArray &out)
{
    out.resize(ReadBytes);
    qint64 got = 0;
    while (got < ReadBytes) {
        const ssize_t n = ::pread(fd, out.data() + got, size_t(ReadBytes - got), off_t(offset + got));
        if (n <= 0)
            break;
        got += n;
    }
    out.resize(got);
    return got;
}

} // namespace

double seconds(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st
    {
    };
    QByteArray head;
    qint64 start = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAt(fd, 0, head) >= 10
        && head.startsWith("ID3")) {
        // An ID3v2 tag first: ten bytes, a size in four 7-bit bytes, and a footer when flagged.
        const auto *p = reinterpret_cast<const std::uint8_t *>(head.constData());
        start = 10 + ((qint64(p[6] & 0x7F) << 21) | (qint64(p[7] & 0x7F) << 14) | (qint64(p[8] & 0x7F) << 7)
                         | qint64(p[9] & 0x7F));
        if (p[5] & 0x10)
            start += 10;
        readAt(fd, start, head);
    }
    ::close(fd);
    const qint64 size = qint64(st.st_size);
    const auto *data = reinterpret_cast<const std::uint8_t *>(head.constData());
    const qint64 length = head.size();
    qint64 at = 0, bytes = 0, samples = 0;
    int frames = 0, rate = 0;
    Frame frame;
    while (at + HeaderBytes <= length && parseHeader(data + at, &frame) && (rate == 0 || frame.rate == rate)
        && at + frame.bytes <= length) {
        rate = frame.rate;
        at += frame.bytes;
        bytes += frame.bytes;
        samples += frame.samples;
        ++frames;
    }
    // Two frames one after the other are ADTS; one could be chance.
    if (frames < 2)
        return 0;
    // Every frame read: the count is exact.
    if (start + at == size)
        return double(samples) / rate;
    return double(size - start) * double(samples) / double(bytes) / rate;
}

double ofPlaybin(GstElement *playbin)
{
    gchar *uri = nullptr;
    g_object_get(playbin, "current-uri", &uri, nullptr);
    gchar *file = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
    const double s = file ? seconds(QByteArray(file)) : 0;
    g_free(file);
    g_free(uri);
    return s;
}

} // namespace AdtsLength
