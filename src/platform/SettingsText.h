#pragma once

#include <QString>
#include <QVariant>

// How a text value is kept in the settings file. The file is UTF-8, which cannot hold a path
// whose bytes are not valid UTF-8 (PathCodec keeps such bytes as escapes): such a value is kept
// as its bytes, and every other value as plain text, so that existing files read as before.
namespace SettingsText {
QVariant stored(const QString &text);
// A hand-edited value with an unquoted comma comes back as a list: its text is kept.
QString text(const QVariant &stored);
// True when text holds a character UTF-8 cannot carry (a lone surrogate).
bool needsBytes(QStringView text);
} // namespace SettingsText
