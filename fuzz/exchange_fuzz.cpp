// The playlists of other players (M3U, M3U8, PLS), the M3U8 the program writes, and the list of
// files a file manager drops.
#include "FuzzCheck.h"

#include "platform/PathCodec.h"
#include "playlist/PlaylistExchange.h"

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What every reader promises of the paths it gives.
void checkEntries(const PlaylistExchange::Entries &e)
{
    for (const QString &p : e.paths) {
        FUZZ_CHECK(p.startsWith(QLatin1Char('/')));
        FUZZ_CHECK(!p.contains(QChar(0)));
    }
    for (const QString &o : e.others)
        FUZZ_CHECK(!o.isEmpty());
}

// Paths written as M3U8 come back as they went, wherever the file is read from.
void checkRoundTrip(const QStringList &paths)
{
    QList<PlaylistExchange::Song> songs;
    QStringList kept;
    for (const QString &p : paths) {
        const QByteArray bytes = PathCodec::encodePath(p);
        // One line a path, and the blanks around a line are not part of the entry.
        if (bytes.contains('\n') || bytes.contains('\r') || isAsciiSpace(bytes.back()))
            continue;
        songs.append({ p, p, double(songs.size()) - 1 });
        kept << p;
    }
    const QByteArray written = PlaylistExchange::writeM3u8(songs);
    const PlaylistExchange::Entries back = PlaylistExchange::parseM3u(written, QStringLiteral("/elsewhere"));
    FUZZ_CHECK(back.paths == kept);
    FUZZ_CHECK(back.others.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QString folder = QStringLiteral("/lists");
    const PlaylistExchange::Entries m3u = PlaylistExchange::parseM3u(bytes, folder);
    checkEntries(m3u);
    checkEntries(PlaylistExchange::parsePls(bytes, folder));
    checkEntries(PlaylistExchange::parseUriList(bytes));
    checkRoundTrip(m3u.paths);
    return 0;
}
