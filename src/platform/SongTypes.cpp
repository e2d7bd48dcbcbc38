#include "platform/SongTypes.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace SongTypes {

namespace {

struct Type
{
    const char *extension;
    const char *mimeTypes; // as the desktop names them, separated by ';'
};

// The five first: they are what the file list showed from the start.
constexpr Type Types[] = {
    { "mp3", "audio/mpeg;audio/x-mpeg;audio/mp3" },
    { "wav", "audio/x-wav;audio/wav;audio/vnd.wave" },
    { "wma", "audio/x-ms-wma" },
    { "snd", "audio/basic" },
    { "mid", "audio/midi;audio/x-midi" },
    { "flac", "audio/flac;audio/x-flac" },
    { "ogg", "audio/ogg;audio/x-vorbis+ogg;audio/vorbis" },
    { "oga", "audio/ogg;audio/x-flac+ogg" },
    { "opus", "audio/x-opus+ogg;audio/opus" },
    { "m4a", "audio/mp4;audio/x-m4a" },
    { "aac", "audio/aac;audio/x-aac" },
    { "aif", "audio/x-aiff;audio/aiff" },
    { "aiff", "audio/x-aiff;audio/aiff" },
    { "wv", "audio/x-wavpack" },
    { "au", "audio/basic" },
    { "midi", "audio/midi;audio/x-midi" },
};

constexpr int LongestExtension = 4;

// An extension of up to four ASCII letters, lower case, packed into one number with its length,
// so that a name is compared with every type by a few integer comparisons.
constexpr std::uint64_t pack(const char *extension)
{
    std::uint64_t packed = 0;
    int length = 0;
    for (; extension[length]; ++length)
        packed = packed << 8 | std::uint8_t(extension[length]);
    return packed << 8 | std::uint64_t(length);
}

// The packed extensions in an open-addressed table, so that a name of no song type (most names a
// walk over a drive meets) is told apart in one or two comparisons.
constexpr int Slots = 64;
constexpr int slotOf(std::uint64_t packed)
{
    return int((packed * 0x9E3779B97F4A7C15ull) >> 58);
}

struct PackedTypes
{
    std::uint64_t values[Slots] {};
    int types[Slots] {};
    constexpr PackedTypes()
    {
        for (std::size_t i = 0; i < std::size(Types); ++i) {
            const std::uint64_t packed = pack(Types[i].extension);
            int slot = slotOf(packed);
            while (values[slot] != 0)
                slot = (slot + 1) % Slots;
            values[slot] = packed;
            types[slot] = int(i);
        }
    }
};
constexpr PackedTypes Packed;

// The packed extension after the last dot, when the dot is among the last five characters and
// what follows it is ASCII; 0 otherwise. at(i) gives character i as a number. One pass from the
// end: a walk over a drive asks this of every name it meets.
template<typename At>
std::uint64_t packedEnd(qsizetype length, At at)
{
    std::uint64_t packed = 0;
    const qsizetype stop = length > LongestExtension + 1 ? length - LongestExtension - 1 : 0;
    for (qsizetype i = length - 1; i >= stop; --i) {
        std::uint32_t c = at(i);
        const qsizetype letters = length - 1 - i;
        if (c == '.')
            return letters == 0 ? 0 : packed << 8 | std::uint64_t(letters);
        if (c >= 0x80)
            return 0;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        packed |= std::uint64_t(c) << (8 * letters);
    }
    return 0;
}

// Index of the type the packed extension names, or -1.
int typeOf(std::uint64_t packed)
{
    if (packed == 0)
        return -1;
    for (int slot = slotOf(packed); Packed.values[slot] != 0; slot = (slot + 1) % Slots)
        if (Packed.values[slot] == packed)
            return Packed.types[slot];
    return -1;
}

int typeOf(QStringView name)
{
    return typeOf(packedEnd(name.size(), [name](qsizetype i) { return std::uint32_t(name[i].unicode()); }));
}

} // namespace

const QStringList &extensions()
{
    static const QStringList list = [] {
        QStringList l;
        for (const Type &t : Types)
            l << QLatin1String(t.extension);
        return l;
    }();
    return list;
}

QString listText()
{
    return extensions().join(QLatin1String(", "));
}

bool isSong(QStringView name)
{
    return typeOf(name) >= 0;
}

bool isSongName(const char *name, std::size_t length)
{
    return typeOf(packedEnd(qsizetype(length), [name](qsizetype i) { return std::uint32_t(std::uint8_t(name[i])); }))
        >= 0;
}

qsizetype extensionLength(QStringView name)
{
    // The five's extensions are three letters: their dot and extension are the last four.
    const int type = typeOf(name);
    if (type < 0)
        return 4;
    return qsizetype(std::char_traits<char>::length(Types[type].extension)) + 1;
}

QStringView withoutExtension(QStringView fileName)
{
    const qsizetype cut = extensionLength(fileName);
    return fileName.size() > cut ? fileName.first(fileName.size() - cut) : fileName;
}

QString songPath(const QString &folder, const QString &fileName)
{
    const QChar separator = QLatin1Char('/');
    return folder.endsWith(separator) ? folder + fileName : folder + separator + fileName;
}

QStringList mimeTypes()
{
    QStringList list;
    for (const Type &t : Types)
        for (const QString &type : QString::fromLatin1(t.mimeTypes).split(QLatin1Char(';')))
            if (!list.contains(type))
                list << type;
    return list;
}

} // namespace SongTypes
