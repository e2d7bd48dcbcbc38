/*
 * Turns version texts into dates and compares them. Text that is no such date comes out as nullopt
 * at each level, so a caller can tell it from "not newer".
 */
#include "extras/VersionDate.h"

namespace VersionDate {

namespace {
// Reads two characters without a bounds check; the caller must have tested the length first.
std::optional<int> twoDigits(QStringView text, qsizetype at)
{
    const QChar a = text[at];
    const QChar b = text[at + 1];
    if (a < QLatin1Char('0') || a > QLatin1Char('9') || b < QLatin1Char('0') || b > QLatin1Char('9'))
        return std::nullopt;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}
} // namespace

std::optional<QDate> read(QStringView text)
{
    // Day, separator, month, separator, then at least the two year digits.
    if (text.size() < 8)
        return std::nullopt;
    const std::optional<int> d = twoDigits(text, 0);
    const std::optional<int> m = twoDigits(text, 3);
    // Counted from the end, so "20.01.2003" is read like "20.01.03".
    const std::optional<int> y = twoDigits(text, text.size() - 2);
    if (!d || !m || !y)
        return std::nullopt;
    const QDate date(*y < 30 ? 2000 + *y : 1900 + *y, *m, *d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<bool> isNewer(QStringView published, QStringView own)
{
    const std::optional<QDate> theirs = read(published);
    const std::optional<QDate> ours = read(own);
    if (!theirs || !ours)
        return std::nullopt;
    // Equal dates give false: the same version is not newer.
    return *ours < *theirs;
}

std::optional<bool> isNewer(QStringView published)
{
    return isNewer(published, QString::fromLatin1(Program));
}

} // namespace VersionDate
