// File names as bytes: every name comes back exactly, and valid UTF-8 reads as UTF-8 does.
#include "FuzzCheck.h"

#include "platform/PathCodec.h"

#include <QStringDecoder>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QString path = PathCodec::decodePath(bytes);
    FUZZ_CHECK(PathCodec::encodePath(path) == bytes);

    QStringDecoder utf8(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString asUtf8 = utf8(bytes);
    if (!utf8.hasError())
        FUZZ_CHECK(asUtf8 == path);

    // Any text at all encodes to something that decodes and encodes again to the same bytes.
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size_t(text.size()) * 2);
    const QByteArray encoded = PathCodec::encodePath(text);
    FUZZ_CHECK(PathCodec::encodePath(PathCodec::decodePath(encoded)) == encoded);
    return 0;
}
