#include "platform/AdtsLength.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

// The length of raw AAC, read from its frames: the same every time, close to the sound's.
class TestAdtsLength : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // The file with bytes put before its frames.
    QString withHead(const QString &source, const QByteArray &head, const QString &name)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        writeBytes(path, head + readBytes(source));
        return path;
    }

private slots:
    void lengthOfFrames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("seconds"); // 0: no raw AAC
        const QString d = m_dir.path();
        // Short enough that every frame is read, and long enough that the rest is worked out.
        QTest::newRow("2 s, counted") << MediaFixtures::tone(d, "aac", 2) << 2.0;
        QTest::newRow("40 s, from the first frames") << MediaFixtures::tone(d, "aac", 40) << 40.0;
        // An ID3v2 tag of 100 bytes before the frames (size in 7-bit bytes), and one with a footer.
        QTest::newRow("after an ID3v2 tag")
            << withHead(MediaFixtures::tone(d, "aac", 2), QByteArray("ID3\x04\x00\x00\x00\x00\x00\x64", 10)
                    + QByteArray(100, '\0'), "tagged.aac")
            << 2.0;
        QTest::newRow("after an ID3v2 tag with a footer")
            << withHead(MediaFixtures::tone(d, "aac", 2), QByteArray("ID3\x04\x00\x10\x00\x00\x00\x64", 10)
                    + QByteArray(110, '\0'), "footer.aac")
            << 2.0;
        QTest::newRow("mp3") << MediaFixtures::tone(d, "mp3", 2) << 0.0;
        QTest::newRow("wav") << MediaFixtures::tone(d, "wav", 2) << 0.0;
        QTest::newRow("aac in mp4") << MediaFixtures::tone(d, "m4a", 2) << 0.0;
        QTest::newRow("corrupt") << MediaFixtures::corrupt(d) << 0.0;
        QTest::newRow("empty") << MediaFixtures::empty(d) << 0.0;
        QTest::newRow("missing") << d + QStringLiteral("/none.aac") << 0.0;
        QTest::newRow("folder") << d << 0.0;
    }

    void lengthOfFrames()
    {
        QFETCH(QString, path);
        QFETCH(double, seconds);
        const double read = AdtsLength::seconds(QFile::encodeName(path));
        // The encoder adds up to two frames of padding (46 ms) at each end.
        QVERIFY2(seconds == 0 ? read == 0 : qAbs(read - seconds) < 0.1, qPrintable(QString::number(read)));
        QVERIFY(AdtsLength::seconds(QFile::encodeName(path)) == read);
    }
};

TARN_TEST_MAIN(TestAdtsLength)
#include "tst_adtslength.moc"
