/*
 * Converts between setting texts and the variants QSettings holds: a text with an unpaired
 * surrogate is stored as bytes through PathCodec, any other as a string.
 */
#include "platform/SettingsText.h"

#include "platform/PathCodec.h"

#include <QStringList>

namespace SettingsText {

bool needsBytes(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (!QChar::isSurrogate(u))
            continue;
        // A high surrogate followed by a low one is a single valid character, so both are skipped.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QVariant stored(const QString &text)
{
    if (needsBytes(text))
        return PathCodec::encodePath(text);
    return text;
}

QString text(const QVariant &stored)
{
    switch (stored.metaType().id()) {
    case QMetaType::QByteArray:
        return PathCodec::decodePath(stored.toByteArray());
    // QSettings reads an unquoted value with commas as a list.
    case QMetaType::QStringList:
        return stored.toStringList().join(QStringLiteral(", "));
    default:
        return stored.toString();
    }
}

} // namespace SettingsText
