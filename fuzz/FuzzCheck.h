#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken promise of a format is a crash, so that libFuzzer keeps the input that showed it.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// True when bytes is made of lines that each hold something and end with CRLF, with no other
// CR or LF: the form the program's writers produce, which must come back from them unchanged.
inline bool canonicalLines(const QByteArray &bytes)
{
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return false;
        if (bytes[i] != '\r')
            continue;
        if (i + 1 >= bytes.size() || bytes[i + 1] != '\n' || i == lineStart)
            return false;
        ++i;
        lineStart = i + 1;
    }
    return lineStart == bytes.size();
}
