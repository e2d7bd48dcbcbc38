#include "playlist/OpenRequest.h"

#include "app/CommandSwitches.h"
#include "platform/PathCodec.h"
#include "platform/SongTypes.h"
#include "playlist/PlaylistImport.h"

#include <QDataStream>
#include <QDir>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr quint32 Magic = 0x54524e32; // "TRN2"

bool byName(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}
} // namespace

QStringList OpenRequest::arguments(int argc, char **argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list.append(PathCodec::decodePath(QByteArray(argv[i])));
    return list;
}

QStringList OpenRequest::mediaFilesOf(const QString &folder)
{
    QStringList files;
    QByteArray base = PathCodec::encodePath(folder);
    if (!base.endsWith('/'))
        base += '/';
    DIR *d = ::opendir(base.constData());
    if (!d)
        return files;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        // Hidden files stay out, as the browser leaves them out.
        if (name.startsWith('.'))
            continue;
        struct stat st
        {
        };
        const QByteArray full = base + name;
        if (::stat(full.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            const QString decoded = PathCodec::decodePath(name);
            if (SongTypes::isSong(decoded))
                files.append(decoded);
        }
    }
    ::closedir(d);
    std::sort(files.begin(), files.end(), byName);
    for (QString &f : files)
        f = SongTypes::songPath(folder, f);
    return files;
}

OpenRequest OpenRequest::fromCommandLine(const QStringList &arguments, const QString &workingDir)
{
    OpenRequest r;
    r.raise = !CommandSwitches::hasMinSwitch(arguments);
    for (const QString &arg : arguments) {
        if (arg.isEmpty())
            continue;
        // The system would read such a name only up to its NUL, and a list line ends at a line
        // break: the file named is not the one the name says.
        if (!namesOneFile(arg)) {
            r.refused.append(arg);
            continue;
        }
        const QString path = QDir::cleanPath(QDir(workingDir).absoluteFilePath(arg));
        const QByteArray bytes = PathCodec::encodePath(path);
        struct stat st
        {
        };
        const bool exists = ::stat(bytes.constData(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            r.songs += mediaFilesOf(path);
        } else if (exists && S_ISREG(st.st_mode) && PlaylistImport::isPlaylist(path)) {
            PlaylistImport::addTo(path, arg, r.songs, r.refused);
        } else if (exists && S_ISREG(st.st_mode) && SongTypes::isSong(path)
            && ::access(bytes.constData(), R_OK) == 0) {
            r.songs.append(path);
        } else if (!exists && CommandSwitches::hasMinSwitch({ arg })) {
            continue; // the switch, not a file
        } else {
            r.refused.append(arg);
        }
    }
    return r;
}

bool OpenRequest::namesOneFile(const QString &path)
{
    return !path.contains(QChar(0)) && !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

QString OpenRequest::refusedMessage(const QStringList &refused, int count)
{
    count = qMax(count, int(refused.size()));
    QStringList shown;
    for (const QString &name : refused.mid(0, MessageNames)) {
        // A name with a NUL or a line break is shown on one line, whole.
        QString line = name;
        for (QChar &c : line) {
            if (c.unicode() < 0x20)
                c = QChar::ReplacementCharacter;
        }
        shown << line;
    }
    QString text = QStringLiteral("Only media files (%1) and folders can be added. Not added:\r\n")
                       .arg(SongTypes::listText())
        + shown.join(QStringLiteral("\r\n"));
    if (count > shown.size())
        text += QStringLiteral("\r\n... and %1 more (%2 in all).").arg(count - shown.size()).arg(count);
    return text;
}

OpenRequest OpenRequest::fittedTo(qint64 maxBytes) const
{
    OpenRequest r = *this;
    // Names beyond the few a message shows are counted, not sent.
    if (r.refused.size() > MessageNames) {
        r.moreRefused += int(r.refused.size() - MessageNames);
        r.refused.resize(MessageNames);
    }
    for (qint64 size = r.toBytes().size(); size > maxBytes && !r.songs.isEmpty(); size = r.toBytes().size()) {
        // Drop about as many songs from the end as the excess holds, and one more.
        const qint64 each = qMax<qint64>(1, size / r.songs.size());
        const qsizetype drop = qMin<qsizetype>(r.songs.size(), (size - maxBytes) / each + 1);
        const QStringList dropped = r.songs.mid(r.songs.size() - drop);
        r.songs.resize(r.songs.size() - drop);
        for (const QString &name : dropped) {
            if (r.refused.size() < MessageNames)
                r.refused.append(name);
            else
                ++r.moreRefused;
        }
    }
    return r;
}

bool OpenRequest::isToken(const QByteArray &token)
{
    if (token.isEmpty() || token.size() > 1024)
        return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

QByteArray OpenRequest::launchToken()
{
    for (const char *name : { "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID" }) {
        const QByteArray token = qgetenv(name);
        if (isToken(token))
            return token;
    }
    return QByteArray();
}

QByteArray OpenRequest::toBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << Magic << raise << songs << refused << qint32(moreRefused) << activationToken;
    return bytes;
}

std::optional<OpenRequest> OpenRequest::fromBytes(const QByteArray &bytes)
{
    QDataStream in(bytes);
    quint32 magic = 0;
    OpenRequest r;
    qint32 more = 0;
    in >> magic >> r.raise >> r.songs >> r.refused >> more;
    if (in.status() != QDataStream::Ok || magic != Magic || more < 0)
        return std::nullopt;
    r.moreRefused = more;
    // A start of an earlier version sends no token.
    if (!in.atEnd()) {
        in >> r.activationToken;
        if (in.status() != QDataStream::Ok || !isToken(r.activationToken))
            r.activationToken.clear();
    }
    // What a later start sends is looked at again here: a name the system would cut short is
    // not added.
    QStringList songs;
    for (const QString &song : std::as_const(r.songs))
        (namesOneFile(song) ? songs : r.refused).append(song);
    r.songs = songs;
    return r;
}
