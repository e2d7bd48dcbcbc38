// Writes the desktop entry or the AppStream data from its template, with the MIME types of the
// song types and playlists the program takes, so that what the desktop offers to open with it,
// and what software centres say it opens, is what it adds.
//   tarn-desktop-entry <template> <file>   replaces @MIME_TYPES@ (the desktop entry's list) and
//                                          @MEDIA_TYPES@ (AppStream's <mediatype> lines)
#include "platform/SongTypes.h"
#include "playlist/PlaylistExchange.h"

#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarn-desktop-entry <template> <entry>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tarn-desktop-entry: cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray text = in.readAll();
    // Each type ends with ';', as the desktop's list format has it.
    const QStringList types = SongTypes::mimeTypes() + PlaylistExchange::mimeTypes();
    text.replace("@MIME_TYPES@", (types.join(QLatin1Char(';')) + QLatin1Char(';')).toUtf8());
    QByteArray mediaTypes;
    for (const QString &type : types)
        mediaTypes += (mediaTypes.isEmpty() ? "" : "\n    ") + ("<mediatype>" + type + "</mediatype>").toUtf8();
    text.replace("@MEDIA_TYPES@", mediaTypes);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        std::fprintf(stderr, "tarn-desktop-entry: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
