#pragma once

#include <QString>
#include <QtGlobal>
#include <cmath>

// A number of seconds with exactly four decimal places, as the state file and the song
// information keep it. Kept as whole ten-thousandths so that comparisons are exact.
class Fixed4
{
public:
    constexpr Fixed4() = default;
    static constexpr qint64 Scale = 10000;
    // Largest magnitude the type holds (in whole units), as the 64-bit fixed point allows.
    static constexpr double MaxMagnitude = 922337203685477.0;

    // Rounded to four decimals, a half to the even neighbour.
    static Fixed4 fromDouble(double v)
    {
        Fixed4 f;
        f.m_raw = qint64(std::nearbyint(v * double(Scale)));
        return f;
    }
    static constexpr Fixed4 fromRaw(qint64 raw)
    {
        Fixed4 f;
        f.m_raw = raw;
        return f;
    }
    static bool fits(double v) { return std::isfinite(v) && std::fabs(v) <= MaxMagnitude; }

    constexpr qint64 raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    constexpr bool isZero() const { return m_raw == 0; }

    // Room for the longest text writeTo produces: a sign, 15 digits, the point and four decimals.
    static constexpr int MaxText = 21;

    // The value with at most four decimals, trailing zeros and a trailing separator dropped,
    // no blanks; zero is "0".
    QString toText(QChar decimalSeparator = QLatin1Char('.')) const
    {
        char buf[MaxText];
        const int n = writeTo(buf);
        QString s = QString::fromLatin1(buf, n);
        if (decimalSeparator != QLatin1Char('.'))
            s.replace(QLatin1Char('.'), decimalSeparator);
        return s;
    }

    // The same text with a point, into buf (at least MaxText long); returns its length. Written
    // by hand because the playback tick formats two of these many times a second.
    int writeTo(char *buf) const
    {
        const bool negative = m_raw < 0;
        const quint64 a = negative ? quint64(-(m_raw + 1)) + 1 : quint64(m_raw);
        char digits[20];
        int nd = 0;
        for (quint64 whole = a / quint64(Scale); nd == 0 || whole != 0; whole /= 10)
            digits[nd++] = char('0' + whole % 10);
        int n = 0;
        if (negative)
            buf[n++] = '-';
        while (nd > 0)
            buf[n++] = digits[--nd];
        quint64 frac = a % quint64(Scale);
        if (frac != 0) {
            buf[n++] = '.';
            for (quint64 unit = quint64(Scale) / 10; frac != 0; unit /= 10) {
                buf[n++] = char('0' + frac / unit);
                frac %= unit;
            }
        }
        return n;
    }

    friend constexpr bool operator==(Fixed4 a, Fixed4 b) { return a.m_raw == b.m_raw; }
    friend constexpr bool operator!=(Fixed4 a, Fixed4 b) { return a.m_raw != b.m_raw; }
    friend constexpr bool operator<(Fixed4 a, Fixed4 b) { return a.m_raw < b.m_raw; }

private:
    qint64 m_raw = 0;
};
