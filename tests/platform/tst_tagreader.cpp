#include "support/TestMain.h"

#include "platform/TagReader.h"
#include "support/TaggedSongs.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>

#include <sys/stat.h>
#include <thread>

// The tags of songs as the desktop's media controls show them, read from real files.
class TestTagReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_covers;
    QString m_cover; // a PNG picture

    QString file(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        m_covers = file(QStringLiteral("cache/covers"));
        m_cover = file(QStringLiteral("picture.png"));
        QVERIFY(TaggedSongs::writeCover(m_cover));
        QVERIFY(QDir().mkpath(file(QStringLiteral("beside"))));
        QVERIFY(QDir().mkpath(file(QStringLiteral("bare"))));
    }

    void read_data()
    {
        QTest::addColumn<QString>("song");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("artists");
        QTest::addColumn<QString>("album");
        QTest::addColumn<int>("track");
        // "held": the picture inside the file, written to the cover folder; "beside": a
        // cover.jpg in the song's folder; "": none.
        QTest::addColumn<QString>("art");

        QVERIFY(TaggedSongs::mp3(file(QStringLiteral("tagged.mp3")), QStringLiteral("A Title"),
            QStringLiteral("An Artist"), QStringLiteral("An Album"), 7));
        QTest::newRow("tagged") << file(QStringLiteral("tagged.mp3")) << "A Title" << QStringList { "An Artist" }
                                << "An Album" << 7 << "";
        QVERIFY(TaggedSongs::mp3(file(QStringLiteral("beside/covered.mp3")), QStringLiteral("Covered"),
            QStringLiteral("Someone"), QString(), 0, m_cover));
        // A picture inside the file comes before one beside it.
        QVERIFY(QFile::copy(m_cover, file(QStringLiteral("beside/cover.jpg"))));
        QTest::newRow("a picture inside") << file(QStringLiteral("beside/covered.mp3")) << "Covered"
                                          << QStringList { "Someone" } << "" << 0 << "held";
        QVERIFY(QFile::copy(MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 1.0),
            file(QStringLiteral("beside/plain.wav"))));
        QTest::newRow("no tags, a cover beside") << file(QStringLiteral("beside/plain.wav")) << "" << QStringList()
                                                 << "" << 0 << "beside";
        QVERIFY(QFile::copy(MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 1.0),
            file(QStringLiteral("bare/plain.wav"))));
        QTest::newRow("nothing") << file(QStringLiteral("bare/plain.wav")) << "" << QStringList() << "" << 0 << "";
        QTest::newRow("missing") << file(QStringLiteral("bare/gone.mp3")) << "" << QStringList() << "" << 0 << "";
    }
    void read()
    {
        QFETCH(QString, song);
        QFETCH(QString, title);
        QFETCH(QStringList, artists);
        QFETCH(QString, album);
        QFETCH(int, track);
        QFETCH(QString, art);
        const SongTags tags = TagReader::read(song, m_covers);
        QCOMPARE(tags.title, title);
        QCOMPARE(tags.artists, artists);
        QCOMPARE(tags.album, album);
        QCOMPARE(tags.trackNumber, track);
        if (art.isEmpty()) {
            QCOMPARE(tags.artPath, QString());
        } else if (art == QLatin1String("beside")) {
            QCOMPARE(tags.artPath, QFileInfo(song).path() + QStringLiteral("/cover.jpg"));
        } else {
            // Named by its content, in the cover folder, holding the very picture.
            const QByteArray picture = readBytes(m_cover);
            QCOMPARE(tags.artPath,
                m_covers + QLatin1Char('/')
                    + QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha1).toHex())
                    + QStringLiteral(".png"));
            QCOMPARE(readBytes(tags.artPath), picture);
            // Written once: a second read uses the file that is there.
            struct stat before
            {
            };
            QCOMPARE(::stat(QFile::encodeName(tags.artPath).constData(), &before), 0);
            QCOMPARE(TagReader::read(song, m_covers).artPath, tags.artPath);
            struct stat after
            {
            };
            QCOMPARE(::stat(QFile::encodeName(tags.artPath).constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
        }
    }

    // The same song read by two readers at once, as when it is asked for again while the first
    // read runs: both find the picture, and the one written is whole.
    void samePictureReadTwiceAtOnce()
    {
        QVERIFY(QDir().mkpath(file(QStringLiteral("twice"))));
        const QString song = file(QStringLiteral("twice/covered.mp3"));
        QVERIFY(TaggedSongs::mp3(song, QStringLiteral("Twice"), QString(), QString(), 0, m_cover));
        const QByteArray picture = readBytes(m_cover);
        for (int round = 0; round < 100; ++round) {
            const QString covers = file(QStringLiteral("twice/%1").arg(round));
            SongTags first;
            std::thread other([&] { first = TagReader::read(song, covers); });
            const SongTags second = TagReader::read(song, covers);
            other.join();
            QVERIFY2(!first.artPath.isEmpty() && first.artPath == second.artPath, qPrintable(QString::number(round)));
            QCOMPARE(readBytes(first.artPath), picture);
        }
    }

    // A named pipe under a song's name would hold a reader for ever: it is no song.
    void namedPipeAnsweredAtOnce()
    {
        const QString fifo = file(QStringLiteral("pipe.mp3"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        TagReader reader(m_covers);
        QSignalSpy read(&reader, &TagReader::tagsRead);
        reader.request(fifo);
        QVERIFY(read.wait(30000));
        QCOMPARE(read.first().at(0).toString(), fifo);
    }

    // Requests made faster than files are read: the latest one is always answered.
    void latestRequestAnswered()
    {
        TagReader reader(m_covers);
        QStringList answered;
        connect(&reader, &TagReader::tagsRead, this, [&](const QString &path, const SongTags &) { answered << path; });
        const QString last = file(QStringLiteral("tagged.mp3"));
        for (int i = 0; i < 10; ++i)
            reader.request(file(QStringLiteral("bare/plain.wav")));
        reader.request(last);
        QTRY_VERIFY_WITH_TIMEOUT(answered.contains(last), 60000);
        QVERIFY(answered.size() <= 1 + TagReader::MaxReaders);
    }
};

TARN_TEST_MAIN(TestTagReader)
#include "tst_tagreader.moc"
