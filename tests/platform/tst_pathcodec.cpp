/*
 * Checks three conversions: path bytes to a QString and back, four-decimal fixed-point numbers to
 * text, and the number leading a text to a double. Each test slot runs once for every row its
 * _data partner adds and fetches the columns by name. The rows share no state, so a new case is
 * just one more row.
 */
#include "app/Fixed4.h"
#include "app/NumberText.h"
#include "platform/PathCodec.h"
#include "support/TestMain.h"

#include <limits>

// Paths as bytes, and the number texts the program reads and writes.
class TestPathCodec : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void fixedText_data();
    void fixedText();
    void fixedTextAtTheLimits_data();
    void fixedTextAtTheLimits();
    void leadingNumber_data();
    void leadingNumber();
};

void TestPathCodec::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("validUtf8");
    QTest::newRow("ascii") << QByteArray("/music/a b.mp3") << true;
    QTest::newRow("utf-8") << QByteArray("/m\xc3\xbcsic/\xe2\x99\xab.mp3") << true;
    QTest::newRow("latin-1 byte") << QByteArray("/music/caf\xe9.mp3") << false;
    QTest::newRow("lone continuation") << QByteArray("/\x80\xbf/x.wav") << false;
    // C0 AF spells a slash in two bytes, which UTF-8 forbids. The literal is split because a hex
    // escape takes every hex digit that follows, so the b would join \xaf.
    QTest::newRow("overlong slash") << QByteArray("/a\xc0\xaf"
                                                  "b.mid")
                                    << false;
    QTest::newRow("truncated sequence at end") << QByteArray("/x\xe2\x99") << false;
    // These bytes work out to U+DC80, half of a surrogate pair, which UTF-8 may not carry.
    QTest::newRow("encoded surrogate") << QByteArray("/\xed\xb2\x80.mp3") << false;
    // Valid UTF-8, but QString::fromUtf8 drops a byte order mark that leads its input.
    QTest::newRow("byte order mark first") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf/x.mp3") << false;
    QTest::newRow("byte order mark after a stray byte") << QByteArray("/\x80\xef\xbb\xbfx.mp3") << false;
}

void TestPathCodec::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, validUtf8);
    const QString decoded = PathCodec::decodePath(bytes);
    QCOMPARE(PathCodec::encodePath(decoded), bytes);
    // QString::fromUtf8 puts U+FFFD in place of invalid bytes, so it can give the expected text
    // only for the rows flagged true; the others must merely return to the same bytes.
    if (validUtf8)
        QCOMPARE(decoded, QString::fromUtf8(bytes));
}

void TestPathCodec::fixedText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("rounds the fifth decimal") << 215.34567 << "215.3457";
    QTest::newRow("trailing zero dropped") << 12.50 << "12.5";
    QTest::newRow("whole") << 30.0 << "30";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("below one") << 0.05 << "0.05";
    QTest::newRow("negative") << -1.25 << "-1.25";
    // Exactly between 0 and 0.0001: the tie goes to the even neighbour, 0, where rounding away
    // from zero would give 0.0001.
    QTest::newRow("half to even") << 0.00005 << "0";
}

void TestPathCodec::fixedText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(Fixed4::fromDouble(value).toText(), text);
}

void TestPathCodec::fixedTextAtTheLimits_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "922337203685477.5807";
    // This value has no positive counterpart in qint64, so formatting it by negating first would
    // overflow.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-922337203685477.5808";
    QTest::newRow("one ten-thousandth") << qint64(1) << "0.0001";
    // Raw values count ten-thousandths: 10203 is 1 and 203/10000, and the 203 must be padded to
    // 0203.
    QTest::newRow("inner zeros kept") << qint64(10203) << "1.0203";
}

void TestPathCodec::fixedTextAtTheLimits()
{
    QFETCH(qint64, raw);
    QFETCH(QString, text);
    QCOMPARE(Fixed4::fromRaw(raw).toText(), text);
    QCOMPARE(Fixed4::fromRaw(raw).toText(QLatin1Char(',')),
        QString(text).replace(QLatin1Char('.'), QLatin1Char(',')));
}

void TestPathCodec::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("blanks around") << " 3 " << 3.0;
    // Blanks between digits are skipped, not taken as the end of the number, so 2 and 15.5 join to
    // 215.5; a letter does end it, as in the next row.
    QTest::newRow("blanks inside") << " 2 15.5 " << 215.5;
    QTest::newRow("letters after") << "42abc" << 42.0;
    QTest::newRow("letters first") << "abc" << 0.0;
    QTest::newRow("sign and fraction") << "-0.25" << -0.25;
    QTest::newRow("fraction without leading digit") << ".5" << 0.5;
    QTest::newRow("lone point") << "." << 0.0;
    QTest::newRow("empty") << "" << 0.0;
}

void TestPathCodec::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE allows doubles a tiny relative difference, which shrinks to nothing at zero, so the
    // rows expecting 0 need exactly 0.
    QCOMPARE(NumberText::leadingNumber(text), value);
}

TARN_TEST_MAIN(TestPathCodec)
#include "tst_pathcodec.moc"
