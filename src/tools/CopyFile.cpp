#include "tools/CopyFile.h"

#include "platform/CommandInterpreter.h"
#include "platform/PathCodec.h"
#include "platform/SongTypes.h"

#include <charconv>

namespace CopyFile {

QString targetFolder(const QString &typed)
{
    return typed.endsWith(QLatin1Char('/')) ? typed : typed + QLatin1Char('/');
}

namespace {
// The bytes of the extension of source, whose bytes are src: its last four characters for the
// five song types, the whole extension for the others.
QByteArray extension(const QString &source, const QByteArray &src)
{
    const QStringView tail
        = QStringView(source).last(std::min<qsizetype>(SongTypes::extensionLength(source), source.size()));
    for (QChar c : tail)
        if (c.unicode() >= 0x80)
            return PathCodec::encodePath(tail.toString());
    return QByteArray::fromRawData(src.constData() + src.size() - tail.size(), tail.size());
}
} // namespace

Files make(const QStringList &sources, const QString &folder, bool numbers)
{
    const int n = int(sources.size());
    // An empty list gives "-1" and a width no line uses.
    const int width = int(QString::number(n - 1).size());
    const QByteArray folderBytes = PathCodec::encodePath(folder);
    Files f;
    // Line feeds only in the script: sh would take a carriage return as part of the last name.
    f.script = "#!/bin/sh\n";
    QByteArray target;
    for (int i = 0; i < n; ++i) {
        const QString &source = sources.at(i);
        const QByteArray src = PathCodec::encodePath(source);
        target.truncate(0);
        target += folderBytes;
        if (numbers) {
            char digits[12];
            const char *end = std::to_chars(digits, digits + sizeof digits, i).ptr;
            target.append(std::max(0, width - int(end - digits)), '0');
            target.append(digits, end - digits);
            target += extension(source, src);
        } else {
            // A separator byte is never part of a longer character.
            const qsizetype slash = src.lastIndexOf('/');
            target.append(src.constData() + slash + 1, src.size() - slash - 1);
        }
        f.batch += "Copy \"";
        f.batch += src;
        f.batch += "\" \"";
        f.batch += target;
        f.batch += "\"\r\n";
        f.script += "cp -- ";
        f.script += CommandInterpreter::quote(src);
        f.script += ' ';
        f.script += CommandInterpreter::quote(target);
        f.script += '\n';
    }
    return f;
}

} // namespace CopyFile
