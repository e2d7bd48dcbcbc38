/*
 * Turns settings text into numbers and booleans. leadingNumber() reads as far as the text makes
 * sense and gives 0 when there is no number, while toNumber() and toBool() need the whole trimmed
 * text to fit and otherwise return nothing, so the caller can choose a default.
 */
#include "app/NumberText.h"

#include <cfenv>
#include <cmath>

namespace NumberText {

double leadingNumber(QStringView text)
{
    QString compact;
    compact.reserve(text.size());
    // Blanks vanish even between digits: "1 2.5x" becomes "12.5x" and reads as 12.5.
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            compact += c;
    qsizetype i = 0;
    const qsizetype n = compact.size();
    QString number;
    if (i < n && (compact[i] == QLatin1Char('+') || compact[i] == QLatin1Char('-')))
        number += compact[i++];
    bool digits = false;
    // ASCII digits only; an exponent is not read, so "1e3" gives 1.
    while (i < n && compact[i].isDigit() && compact[i].unicode() < 128) {
        number += compact[i++];
        digits = true;
    }
    if (i < n && compact[i] == QLatin1Char('.')) {
        number += compact[i++];
        while (i < n && compact[i].isDigit() && compact[i].unicode() < 128) {
            number += compact[i++];
            digits = true;
        }
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double v = number.toDouble(&ok);
    return ok ? v : 0;
}

double roundHalfEven(double v)
{
    // nearbyint honours the rounding mode; the default one rounds halves to even.
    return std::nearbyint(v);
}

std::optional<double> toNumber(QStringView text)
{
    const QString t = text.trimmed().toString();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // Rounded before the caller checks its range: "2.5" gives 2, "3.5" gives 4.
    return roundHalfEven(v);
}

std::optional<bool> toBool(QStringView text)
{
    const QString t = text.trimmed().toString();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || std::isnan(v))
        return std::nullopt;
    // Not rounded, so "0.4" is true.
    return v != 0;
}

} // namespace NumberText
