#pragma once

#include "support/MediaFixtures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

// Songs with tags, made by the test with lame from a tone: the tags a user's files have.
namespace TaggedSongs {

// A small PNG picture, as a cover; its bytes are at path afterwards.
inline bool writeCover(const QString &path, QRgb colour = qRgb(200, 40, 40))
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// An mp3 at path with the given tags (empty ones left out) and, when cover names a picture,
// that picture inside it. False when lame failed.
inline bool mp3(const QString &path, const QString &title, const QString &artist, const QString &album,
    int track = 0, const QString &cover = {})
{
    const QString tone = MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 3.0);
    if (tone.isEmpty())
        return false;
    QStringList args { QStringLiteral("--quiet"), QStringLiteral("--id3v2-only") };
    const auto tag = [&args](const char *option, const QString &value) {
        if (!value.isEmpty())
            args << QLatin1String(option) << value;
    };
    tag("--tt", title);
    tag("--ta", artist);
    tag("--tl", album);
    if (track > 0)
        tag("--tn", QString::number(track));
    tag("--ti", cover);
    args << tone << path;
    QProcess lame;
    lame.start(QStringLiteral("lame"), args);
    return lame.waitForFinished(60000) && lame.exitStatus() == QProcess::NormalExit && lame.exitCode() == 0
        && QFile::exists(path);
}

} // namespace TaggedSongs
