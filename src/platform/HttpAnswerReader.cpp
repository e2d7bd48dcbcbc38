/*
 * Reads an HTTP/1.x answer piece by piece, as bytes arrive from a connection, and collects its
 * status, location and body within fixed size bounds. Each call to feed resumes at the part of the
 * answer reached before, so a piece may end anywhere, even inside a line. Lines gather in m_line
 * until their newline comes, and the handler of that part then picks the next part or ends the
 * reading. Once the state is no longer Reading it stays so, and further bytes are ignored. When
 * the connection ends, closed must be called, since an answer without a length is complete only
 * then.
 */
#include "platform/HttpAnswerReader.h"

#include <cstring>
#include <utility>

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

HttpAnswerReader::HttpAnswerReader(qint64 bodyBytes)
    : m_bodyBytes(bodyBytes)
{
}

// Every pass either consumes bytes or changes the state, so the loop ends. Bytes after a complete
// answer are left unread.
HttpAnswerReader::State HttpAnswerReader::feed(QByteArrayView bytes)
{
    while (m_state == State::Reading && !bytes.isEmpty()) {
        switch (m_part) {
        case Part::StatusLine:
            if (takeLine(bytes))
                statusLine();
            break;
        case Part::Header:
            if (takeLine(bytes))
                headerLine();
            break;
        case Part::ChunkSize:
            if (takeLine(bytes))
                chunkSizeLine();
            break;
        case Part::ChunkEnd:
            if (takeLine(bytes)) {
                // The line break after a chunk's data reads as an empty line; anything else there
                // means the chunk was longer than its stated size. The exchange also empties
                // m_line for the next size line.
                if (std::exchange(m_line, {}).isEmpty())
                    m_part = Part::ChunkSize;
                else
                    m_state = State::Malformed;
            }
            break;
        case Part::Body:
            if (m_contentLength < 0) {
                takeBody(bytes, -1);
            } else {
                takeBody(bytes, m_bodyLeft);
                if (m_bodyLeft == 0)
                    m_state = State::Complete;
            }
            break;
        case Part::ChunkData:
            takeBody(bytes, m_bodyLeft);
            if (m_bodyLeft == 0)
                m_part = Part::ChunkEnd;
            break;
        }
    }
    return m_state;
}

// Closing in any other part, or short of a promised length, means the answer was cut off.
HttpAnswerReader::State HttpAnswerReader::closed()
{
    if (m_state == State::Reading)
        m_state = m_part == Part::Body && m_contentLength < 0 ? State::Complete : State::Malformed;
    return m_state;
}

bool HttpAnswerReader::takeLine(QByteArrayView &bytes)
{
    const auto *end = static_cast<const char *>(std::memchr(bytes.data(), '\n', size_t(bytes.size())));
    const qsizetype taken = end ? end - bytes.data() + 1 : bytes.size();
    // This count is never reset, so the bound covers the status line, headers, chunk size lines
    // and interim answers together.
    m_headRead += taken;
    if (m_headRead > HeadBytes) {
        m_state = State::HeadTooLarge;
        return false;
    }
    m_line.append(bytes.first(taken));
    bytes = bytes.sliced(taken);
    if (!end)
        return false;
    // The line ending is cut only after appending, because "\r" and "\n" may arrive in separate
    // calls.
    m_line.chop(1);
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    return true;
}

void HttpAnswerReader::statusLine()
{
    const QByteArray line = std::exchange(m_line, {});
    // Empty lines before an answer are allowed.
    if (line.isEmpty())
        return;
    // The shortest accepted line is "HTTP/1.1 200", 12 characters, with the status at 9 to 11; a
    // reason may follow after a space.
    const bool wellFormed = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7])
        && line[8] == ' ' && isDigit(line[9]) && isDigit(line[10]) && isDigit(line[11])
        && (line.size() == 12 || line[12] == ' ');
    if (!wellFormed) {
        m_state = State::Malformed;
        return;
    }
    m_status = line.mid(9, 3).toInt();
    // Clears what an interim answer's headers may have set.
    m_location.clear();
    m_contentLength = -1;
    m_chunked = false;
    m_part = Part::Header;
}

void HttpAnswerReader::headerLine()
{
    const QByteArray line = std::exchange(m_line, {});
    if (line.isEmpty()) {
        headEnded();
        return;
    }
    // The continuation of a folded header: none of the headers read here is ever folded.
    if (line.startsWith(' ') || line.startsWith('\t'))
        return;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        m_state = State::Malformed;
        return;
    }
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        if (value.isEmpty()) {
            m_state = State::Malformed;
            return;
        }
        // Counted no further than one past the body's bound: all that matters is "too large".
        qint64 length = 0;
        for (const char c : value) {
            if (!isDigit(c)) {
                m_state = State::Malformed;
                return;
            }
            // With a bound of 1000, "5000" counts 5, 50, 500, 1001 and stays there however many
            // digits follow, so a long number cannot overflow.
            length = qMin(length * 10 + (c - '0'), m_bodyBytes + 1);
        }
        // A repeated length is accepted only if it agrees with the first.
        if (m_contentLength >= 0 && m_contentLength != length) {
            m_state = State::Malformed;
            return;
        }
        m_contentLength = length;
    } else if (name == "transfer-encoding") {
        m_chunked = value.toLower().endsWith("chunked");
    } else if (name == "location") {
        m_location = value;
    }
}

void HttpAnswerReader::headEnded()
{
    // An interim answer ("100 Continue"): the real one follows.
    if (m_status >= 100 && m_status < 200) {
        m_part = Part::StatusLine;
        return;
    }
    if (m_status == 204 || m_status == 304) {
        m_state = State::Complete;
        return;
    }
    // Checked before the length, so chunked framing wins when both are given.
    if (m_chunked) {
        m_part = Part::ChunkSize;
        return;
    }
    if (m_contentLength > m_bodyBytes) {
        m_state = State::BodyTooLarge;
        return;
    }
    // Must end here: feed does nothing without bytes, and none may follow.
    if (m_contentLength == 0) {
        m_state = State::Complete;
        return;
    }
    m_bodyLeft = m_contentLength;
    m_part = Part::Body;
}

void HttpAnswerReader::chunkSizeLine()
{
    const QByteArray line = std::exchange(m_line, {});
    const qsizetype extension = line.indexOf(';');
    const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
    if (digits.isEmpty()) {
        m_state = State::Malformed;
        return;
    }
    qint64 size = 0;
    for (const char c : digits) {
        const int digit = hexValue(c);
        if (digit < 0) {
            m_state = State::Malformed;
            return;
        }
        // Hexadecimal, capped like the content length: "1A" gives 1, then 1 * 16 + 10 = 26.
        size = qMin(size * 16 + digit, m_bodyBytes + 1);
    }
    if (size == 0) {
        // The last chunk: its trailers are of no use here.
        m_state = State::Complete;
        return;
    }
    // Refuses a chunk by its announced size, before any of its data is stored.
    if (m_body.size() + size > m_bodyBytes) {
        m_state = State::BodyTooLarge;
        return;
    }
    m_bodyLeft = size;
    m_part = Part::ChunkData;
}

// A negative most means no known end, and m_bodyLeft is then left alone. Counted bodies and chunks
// were checked against the bound beforehand, so the check here matters for a body that runs until
// closing.
void HttpAnswerReader::takeBody(QByteArrayView &bytes, qint64 most)
{
    const qsizetype taken = most < 0 ? bytes.size() : qsizetype(qMin<qint64>(most, bytes.size()));
    if (m_body.size() + taken > m_bodyBytes) {
        m_state = State::BodyTooLarge;
        return;
    }
    m_body.append(bytes.first(taken));
    bytes = bytes.sliced(taken);
    if (most >= 0)
        m_bodyLeft -= taken;
}
