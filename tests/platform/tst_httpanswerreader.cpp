/*
 * Runs table-driven checks of an HTTP answer parser that is fed bytes and settles in a state. Each
 * row gives raw bytes, whether the connection then closes, and the expected state, status, body
 * and location. The test feeds the same bytes to two readers, one in a single piece and one byte
 * by byte, and holds both to the same results. Rows run from well-formed answers through answers
 * that break the head or body bound to malformed ones.
 */
#include "support/TestMain.h"

#include "platform/HttpAnswerReader.h"

using State = HttpAnswerReader::State;
// Lets the state be a column type in the data table and be fetched back by QFETCH; the macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(HttpAnswerReader::State)

namespace {
// The bound given to both readers. The oversize rows are built to pass it by one byte, so the
// chunk sizes written out below must change with it.
constexpr qint64 BodyBytes = 4096;

// Adds whole header lines until at least the asked size is reached, so the result can overshoot by
// part of a line: headers(20) gives two lines of 17 bytes, 34 in all. Zero or less gives nothing.
// The blank line that ends a head is left to the caller.
QByteArray headers(qint64 bytes)
{
    QByteArray lines;
    for (int i = 0; lines.size() < bytes; ++i)
        lines += "X-Header-" + QByteArray::number(i) + ": yes\r\n";
    return lines;
}
} // namespace

class TestHttpAnswerReader : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
};

// Every answer reads the same whether it comes at once or a byte at a time, as a slow or busy
// connection cuts it.
void TestHttpAnswerReader::answers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closes"); // the server closes the connection after the bytes
    QTest::addColumn<State>("state");
    // 0 where no valid status line was read.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("location");

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("length") << ok + "Content-Length: 8\r\n\r\n21.01.03" << false << State::Complete << 200
                            << QByteArray("21.01.03") << QByteArray();
    QTest::newRow("bytes after the length are not read")
        << ok + "Content-Length: 2\r\n\r\n21.01.03" << false << State::Complete << 200 << QByteArray("21")
        << QByteArray();
    QTest::newRow("no length: ends at the close")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n21.01.03") << true << State::Complete << 200
        << QByteArray("21.01.03") << QByteArray();
    QTest::newRow("no length: still reading") << QByteArray("HTTP/1.0 200 OK\r\n\r\n21.01.03") << false
                                              << State::Reading << 200 << QByteArray() << QByteArray();
    // Two chunks, "21." and "01.03", join into one body; the extension after the semicolon and the
    // trailer header leave no trace in it.
    QTest::newRow("chunked") << ok
            + "Transfer-Encoding: chunked\r\n\r\n3\r\n21.\r\n5;x=y\r\n01.03\r\n0\r\nX: 1\r\n\r\n"
                             << false << State::Complete << 200 << QByteArray("21.01.03") << QByteArray();
    // Only 8 body bytes come, so a reader that went by the 99 would still be waiting.
    QTest::newRow("chunked, length ignored")
        << ok + "Content-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n21.01.03\r\n0\r\n\r\n"
        << false << State::Complete << 200 << QByteArray("21.01.03") << QByteArray();
    QTest::newRow("line feeds alone") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 8\n\n21.01.03") << false
                                      << State::Complete << 200 << QByteArray("21.01.03") << QByteArray();
    QTest::newRow("interim answer first")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 8\r\n\r\n21.01.03" << false
        << State::Complete << 200 << QByteArray("21.01.03") << QByteArray();
    // The header name is in lower case and its value has spaces on both sides, which must not
    // reach the location.
    QTest::newRow("redirect") << QByteArray("HTTP/1.1 302 Found\r\nlocation:  /elsewhere/marl.ver \r\n"
                                            "Content-Length: 0\r\n\r\n")
                              << false << State::Complete << 302 << QByteArray()
                              << QByteArray("/elsewhere/marl.ver");
    // The length is announced but no body follows, so waiting for 8 bytes would never complete.
    QTest::newRow("no body for 304") << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 8\r\n\r\n")
                                     << false << State::Complete << 304 << QByteArray() << QByteArray();
    QTest::newRow("status of an error")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone") << false << State::Complete
        << 404 << QByteArray("gone") << QByteArray();

    // The head's bound counts every status line and header, an interim answer's too.
    const QByteArray head = ok + "Content-Length: 8\r\n";
    // The 200 bytes of slack take up the overshoot of the last header line and the closing blank
    // line.
    const QByteArray fits = head + headers(HttpAnswerReader::HeadBytes - head.size() - 200);
    QTest::newRow("head within its bound")
        << fits + "\r\n21.01.03" << false << State::Complete << 200 << QByteArray("21.01.03") << QByteArray();
    QTest::newRow("head over its bound")
        << head + headers(HttpAnswerReader::HeadBytes) + "\r\n21.01.03" << false << State::HeadTooLarge << 200
        << QByteArray() << QByteArray();
    // 3000 answers of 25 bytes make 75000 bytes, which must stay above HeadBytes for this row to
    // hold. The status stays 100 because the bound is hit before the final answer is reached.
    QTest::newRow("interim answers over the bound")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(3000) + ok
            + "Content-Length: 8\r\n\r\n21.01.03"
        << false << State::HeadTooLarge << 100 << QByteArray() << QByteArray();
    QTest::newRow("one endless header")
        << ok + "X-Endless: " + QByteArray(HttpAnswerReader::HeadBytes, 'a') << false << State::HeadTooLarge
        << 200 << QByteArray() << QByteArray();
    QTest::newRow("headers without end") << ok + headers(HttpAnswerReader::HeadBytes) << false
                                         << State::HeadTooLarge << 200 << QByteArray() << QByteArray();
    // The status is 0 because the line never ends and so is never parsed.
    QTest::newRow("status line without end")
        << "HTTP/1.1 200 " + QByteArray(HttpAnswerReader::HeadBytes, 'a') << false << State::HeadTooLarge << 0
        << QByteArray() << QByteArray();
    // The size stays zero however many digits come, so only a bound on the line itself can stop
    // it.
    QTest::newRow("chunk size without end")
        << ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(HttpAnswerReader::HeadBytes, '0') << false
        << State::HeadTooLarge << 200 << QByteArray() << QByteArray();

    const QByteArray large = QByteArray::number(BodyBytes + 1);
    // Just 8 body bytes are sent: the announced length alone is enough to refuse.
    QTest::newRow("length over the bound") << ok + "Content-Length: " + large + "\r\n\r\n21.01.03" << false
                                           << State::BodyTooLarge << 200 << QByteArray() << QByteArray();
    QTest::newRow("length past 64 bits")
        << ok + "Content-Length: 99999999999999999999999\r\n\r\n"
        << false << State::BodyTooLarge << 200 << QByteArray() << QByteArray();
    QTest::newRow("no length, body over the bound")
        << "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(BodyBytes + 1, '1') << false << State::BodyTooLarge << 200
        << QByteArray() << QByteArray();
    // 0x800 + 0x801 is 2048 + 2049 = 4097, one over the bound. The second chunk's data is never
    // sent, so its size line must decide.
    QTest::newRow("chunks over the bound")
        << ok + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + QByteArray(0x800, '1') + "\r\n801\r\n"
        << false << State::BodyTooLarge << 200 << QByteArray() << QByteArray();

    QTest::newRow("cut off before its length") << ok + "Content-Length: 8\r\n\r\n21.01" << true
                                               << State::Malformed << 200 << QByteArray() << QByteArray();
    QTest::newRow("cut off in the head")
        << ok + "Content-Len" << true << State::Malformed << 200 << QByteArray() << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << State::Malformed << 0
                              << QByteArray() << QByteArray();
    QTest::newRow("two lengths") << ok + "Content-Length: 8\r\nContent-Length: 9\r\n\r\n21.01.03" << false
                                 << State::Malformed << 200 << QByteArray() << QByteArray();
    QTest::newRow("length not a number") << ok + "Content-Length: -8\r\n\r\n"
                                         << false << State::Malformed << 200 << QByteArray() << QByteArray();
    // Common base 16 conversions accept a 0x prefix, so the digits need a stricter check.
    QTest::newRow("chunk size not a number")
        << ok + "Transfer-Encoding: chunked\r\n\r\n0x8\r\n21.01.03\r\n0\r\n\r\n"
        << false << State::Malformed << 200 << QByteArray() << QByteArray();
}

void TestHttpAnswerReader::answers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closes);
    QFETCH(State, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, location);

    HttpAnswerReader whole(BodyBytes);
    HttpAnswerReader byByte(BodyBytes);
    whole.feed(bytes);
    // The view points at the loop variable and is good only during the call, so the reader must
    // copy what it keeps.
    for (const char c : bytes)
        byByte.feed(QByteArrayView(&c, 1));
    // Comes after all the bytes: the close completes a body without a length, but makes one short
    // of its length malformed.
    if (closes) {
        whole.closed();
        byByte.closed();
    }
    for (const HttpAnswerReader *reader : { &whole, &byByte }) {
        QCOMPARE(reader->state(), state);
        QCOMPARE(reader->status(), status);
        // In other states the body and location columns are only fillers and are not compared.
        if (state == State::Complete) {
            QCOMPARE(reader->body(), body);
            QCOMPARE(reader->location(), location);
        }
        // Nothing past the bounds is kept.
        QVERIFY(reader->body().size() <= BodyBytes);
    }
}

TARN_TEST_MAIN(TestHttpAnswerReader)
#include "tst_httpanswerreader.moc"
