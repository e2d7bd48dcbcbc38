#pragma once

#include <QByteArray>
#include <QString>

// File names on Linux are bytes. Valid UTF-8 decodes as usual; every byte that is not part
// of a valid sequence becomes the lone surrogate U+DC00+byte, so that encodePath gives back
// exactly the bytes the file system had (the "surrogate escape" scheme).
namespace PathCodec {
QString decodePath(const QByteArray &bytes);
QByteArray encodePath(const QString &path);
} // namespace PathCodec
