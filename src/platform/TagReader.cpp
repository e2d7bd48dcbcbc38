#include "platform/TagReader.h"

#include "platform/ByteFiles.h"
#include "platform/PathCodec.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QMetaObject>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

std::atomic<int> readersRunning { 0 };

// Longest time a file may take to tell its tags.
constexpr GstClockTime kDiscoverTimeout = 5 * GST_SECOND;

bool isRegularFile(const QByteArray &path)
{
    struct stat st
    {
    };
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString firstString(const GstTagList *tags, const char *tag)
{
    gchar *s = nullptr;
    if (!gst_tag_list_get_string_index(tags, tag, 0, &s) || !s)
        return {};
    const QString text = QString::fromUtf8(s).trimmed();
    g_free(s);
    return text;
}

// The picture's file name extension by its type; "" for a type no desktop shows.
QByteArray extensionOf(const GstCaps *caps)
{
    const GstStructure *st = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const QByteArray type = st ? QByteArray(gst_structure_get_name(st)) : QByteArray();
    if (type == "image/jpeg")
        return "jpg";
    if (type == "image/png")
        return "png";
    if (type == "image/gif")
        return "gif";
    if (type == "image/bmp")
        return "bmp";
    return {};
}

// Writes the picture the tags hold into coverFolder once (a file of the same content is already
// there: it is used as it is); its path, or "".
QString writeEmbeddedPicture(const GstTagList *tags, const QString &coverFolder)
{
    GstSample *sample = nullptr;
    if (!gst_tag_list_get_sample_index(tags, GST_TAG_IMAGE, 0, &sample)
        && !gst_tag_list_get_sample_index(tags, GST_TAG_PREVIEW_IMAGE, 0, &sample))
        return {};
    QString path;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    const QByteArray extension = extensionOf(gst_sample_get_caps(sample));
    GstMapInfo map;
    if (buffer && !extension.isEmpty() && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const QByteArray bytes(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
        const QByteArray name = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex() + '.' + extension;
        const QString file = coverFolder + QLatin1Char('/') + QString::fromLatin1(name);
        const QByteArray fileBytes = PathCodec::encodePath(file);
        // Two readers of the same song (asked again while the first still reads) write the same
        // picture: one at a time, or one's rename finds the other's temporary file gone.
        static std::mutex writing;
        std::lock_guard lock(writing);
        if (!bytes.isEmpty()
            && (isRegularFile(fileBytes)
                || (QDir().mkpath(coverFolder) && ByteFiles::writeWhole(fileBytes, bytes) == 0)))
            path = file;
    }
    gst_sample_unref(sample);
    return path;
}

// A picture of the album beside the song.
QString pictureBeside(const QString &songPath)
{
    const qsizetype slash = songPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString folder = songPath.left(slash + 1);
    for (const char *name : { "cover.jpg", "folder.jpg", "Cover.jpg", "Folder.jpg", "cover.png", "folder.png" }) {
        const QString candidate = folder + QLatin1String(name);
        if (isRegularFile(PathCodec::encodePath(candidate)))
            return candidate;
    }
    return {};
}

// MIDI and au files hold no tags GStreamer reads; reading them would only cost time.
bool mayHoldTags(const QString &path)
{
    for (const char *e : { ".mid", ".midi", ".snd", ".au" })
        if (path.endsWith(QLatin1String(e), Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace

TagReader::TagReader(const QString &coverFolder, QObject *parent)
    : QObject(parent)
    , m_coverFolder(coverFolder)
    , m_self(std::make_shared<TagReader *>(this))
{
}

TagReader::~TagReader()
{
    *m_self = nullptr;
}

void TagReader::request(const QString &path)
{
    m_pending = path;
    m_hasPending = true;
    startPending();
}

void TagReader::startPending()
{
    if (!m_hasPending)
        return;
    int running = readersRunning.load();
    do {
        if (running >= MaxReaders)
            return; // a reader that ends starts the latest request
    } while (!readersRunning.compare_exchange_weak(running, running + 1));
    m_hasPending = false;
    const QString path = m_pending;
    const QString folder = m_coverFolder;
    std::thread([path, folder, self = m_self] {
        const SongTags tags = read(path, folder);
        readersRunning.fetch_sub(1);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [path, tags, self] {
                // Only this thread changes or reads what self points at.
                if (TagReader *reader = *self) {
                    emit reader->tagsRead(path, tags);
                    reader->startPending();
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

SongTags TagReader::read(const QString &path, const QString &coverFolder)
{
    SongTags result;
    const QByteArray bytes = PathCodec::encodePath(path);
    // A named pipe would wait for a writer for ever; only a regular file is a song.
    if (!isRegularFile(bytes))
        return result;
    if (mayHoldTags(path)) {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        GError *error = nullptr;
        gchar *uri = gst_filename_to_uri(bytes.constData(), &error);
        g_clear_error(&error);
        GstDiscoverer *discoverer = uri ? gst_discoverer_new(kDiscoverTimeout, &error) : nullptr;
        g_clear_error(&error);
        GstDiscovererInfo *info = discoverer ? gst_discoverer_discover_uri(discoverer, uri, &error) : nullptr;
        g_clear_error(&error);
        // The tags of every stream, the container's first: the file's own tags (ID3, ASF) reach
        // the streams inside as well.
        GstTagList *tags = nullptr;
        GList *streams = info ? gst_discoverer_info_get_stream_list(info) : nullptr;
        const auto merge = [&tags](const GstTagList *t) {
            if (!t)
                return;
            GstTagList *merged = gst_tag_list_merge(tags, t, GST_TAG_MERGE_KEEP);
            if (tags)
                gst_tag_list_unref(tags);
            tags = merged;
        };
        for (GList *s = streams; s; s = s->next) {
            if (GST_IS_DISCOVERER_CONTAINER_INFO(s->data))
                merge(gst_discoverer_container_info_get_tags(GST_DISCOVERER_CONTAINER_INFO(s->data)));
            merge(gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(s->data)));
        }
        gst_discoverer_stream_info_list_free(streams);
        if (tags) {
            result.title = firstString(tags, GST_TAG_TITLE);
            result.album = firstString(tags, GST_TAG_ALBUM);
            const guint artists = gst_tag_list_get_tag_size(tags, GST_TAG_ARTIST);
            for (guint i = 0; i < artists; ++i) {
                gchar *s = nullptr;
                if (gst_tag_list_get_string_index(tags, GST_TAG_ARTIST, i, &s) && s) {
                    const QString artist = QString::fromUtf8(s).trimmed();
                    if (!artist.isEmpty())
                        result.artists.append(artist);
                }
                g_free(s);
            }
            guint track = 0;
            if (gst_tag_list_get_uint(tags, GST_TAG_TRACK_NUMBER, &track) && track > 0 && track <= INT_MAX)
                result.trackNumber = int(track);
            result.artPath = writeEmbeddedPicture(tags, coverFolder);
            gst_tag_list_unref(tags);
        }
        if (info)
            g_object_unref(info);
        if (discoverer)
            g_object_unref(discoverer);
        g_free(uri);
    }
    if (result.artPath.isEmpty())
        result.artPath = pictureBeside(path);
    return result;
}
