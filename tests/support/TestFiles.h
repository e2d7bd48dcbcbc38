#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

// Reading and writing whole files in tests; a missing file reads as "<missing>", so that a
// comparison shows it plainly.
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
