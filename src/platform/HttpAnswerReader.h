#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Reads one HTTP/1.x answer from its bytes as they arrive, in pieces of any size, within bounds:
// the status lines and headers (interim answers and a chunked body's framing included) may take
// HeadBytes in all, the body bodyBytes. Nothing past either bound is kept or waited for, so a
// server that never ends its answer costs no more than that.
class HttpAnswerReader
{
public:
    static constexpr qint64 HeadBytes = 64 * 1024;

    enum class State {
        Reading,
        Complete,
        Malformed, // not an HTTP answer, or cut off before its end
        HeadTooLarge,
        BodyTooLarge,
    };

    explicit HttpAnswerReader(qint64 bodyBytes);

    // Takes the next bytes; anything after the end of the answer is ignored.
    State feed(QByteArrayView bytes);
    // The server closed the connection: the end of a body without a stated length.
    State closed();

    State state() const { return m_state; }
    int status() const { return m_status; }
    // The last "Location" header as sent.
    const QByteArray &location() const { return m_location; }
    const QByteArray &body() const { return m_body; }

private:
    enum class Part { StatusLine, Header, Body, ChunkSize, ChunkData, ChunkEnd };

    // Collects a line of the head; true when one is whole (without its line end) in m_line.
    bool takeLine(QByteArrayView &bytes);
    void statusLine();
    void headerLine();
    void headEnded();
    void chunkSizeLine();
    void takeBody(QByteArrayView &bytes, qint64 most);

    const qint64 m_bodyBytes;
    State m_state = State::Reading;
    Part m_part = Part::StatusLine;
    qint64 m_headRead = 0;
    QByteArray m_line;
    int m_status = 0;
    QByteArray m_location;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    qint64 m_bodyLeft = 0; // of the stated length or of the current chunk
    QByteArray m_body;
};
