#include "platform/RewrittenFile.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The state file's writer: rewritten in place many times a second, yet always whole, and
// never writing into a file that is no longer the one at its path.
class TestRewrittenFile : public QObject
{
    Q_OBJECT
private slots:
    void keepsExactlyTheLastText_data();
    void keepsExactlyTheLastText();
    void followsTheFileAtThePath_data();
    void followsTheFileAtThePath();
    void healsWhatOthersDidInPlace_data();
    void healsWhatOthersDidInPlace();
    void reportsAFolderThatIsMissing();
};

namespace {
// State texts as the playback tick writes them: the position moves on by about a tick each
// time, and drops its trailing zeros, so the text grows and shrinks by a few bytes.
QByteArrayList positionStream(int song, int count)
{
    QByteArrayList texts;
    for (int i = 0; i < count; ++i) {
        QByteArray pos = QByteArray::number(9.95 + i * 0.0166, 'f', 4);
        while (pos.endsWith('0'))
            pos.chop(1);
        if (pos.endsWith('.'))
            pos.chop(1);
        texts << " " + QByteArray::number(song) + " \r\n 60.0294 \r\n " + pos + " \r\n";
    }
    return texts;
}

ino_t inodeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

void TestRewrittenFile::keepsExactlyTheLastText_data()
{
    QTest::addColumn<QByteArrayList>("texts");
    QTest::addColumn<bool>("sameFile"); // rewritten in place, not replaced
    QTest::newRow("longer, equal, shorter") << QByteArrayList { " 0 \r\n 0 \r\n 0 \r\n",
        " 3 \r\n 215.5467 \r\n 42.1 \r\n", " 3 \r\n 215.5467 \r\n 42.1 \r\n",
        " 3 \r\n 215.5467 \r\n 42.12 \r\n", " 4 \r\n 9 \r\n 0 \r\n" }
                                            << true;
    QTest::newRow("down to nothing and back") << QByteArrayList { "abc\r\n", "", "x" } << true;
    // More than one round between whole writes, across a change of song and of length.
    QTest::newRow("the position of a playing song")
        << positionStream(3, 100) + positionStream(4, 10) + positionStream(12, 90) << true;
    QTest::newRow("wide changes") << QByteArrayList { " 1 \r\n 2.5 \r\n 0 \r\n",
        " 1 \r\n 123456789.1234 \r\n 987654.4321 \r\n", " 1 \r\n 2.5 \r\n 0 \r\n",
        " 1 \r\n 2.5 \r\n 0 \r\n", "0123456789abcdefXYZ", "0123456789abcdefXY" } << true;
    // Past one page a kill could split the write, so such a text replaces the file.
    QTest::newRow("longer than a page")
        << QByteArrayList { "short", QByteArray(5000, 'a'), "short" } << false;
}

void TestRewrittenFile::keepsExactlyTheLastText()
{
    QFETCH(QByteArrayList, texts);
    QFETCH(bool, sameFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("List.Npi"));
    RewrittenFile file;
    QCOMPARE(file.write(QFile::encodeName(path), texts.front()), 0);
    const ino_t first = inodeOf(path);
    for (const QByteArray &t : texts) {
        QCOMPARE(file.write(QFile::encodeName(path), t), 0);
        QCOMPARE(readBytes(path), t);
    }
    QCOMPARE(inodeOf(path) == first, sameFile);
    // Nothing is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("List.Npi") });
}

void TestRewrittenFile::followsTheFileAtThePath_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("eventLoop"); // changes are read by the loop, or at each write
    for (const bool loop : { true, false }) {
        const char *how = loop ? ", event loop" : ", no event loop";
        QTest::addRow("replaced by a rename%s", how) << "replaced" << loop;
        QTest::addRow("removed%s", how) << "removed" << loop;
        QTest::addRow("renamed away%s", how) << "renamed" << loop;
        QTest::addRow("made read-only and back%s", how) << "chmod" << loop;
        QTest::addRow("replaced by a link%s", how) << "link" << loop;
    }
}

void TestRewrittenFile::followsTheFileAtThePath()
{
    QFETCH(QString, change);
    QFETCH(bool, eventLoop);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("List.Npi"));
    const QString other = dir.filePath(QStringLiteral("Other.Npi"));
    const QByteArray encoded = QFile::encodeName(path);
    RewrittenFile file;
    // The file is made, then opened, on a thread with no event loop, or on this one.
    const auto start = [&] {
        return file.write(encoded, " 0 \r\n 60.0294 \r\n 1.25 \r\n")
            | file.write(encoded, " 0 \r\n 60.0294 \r\n 1.2666 \r\n");
    };
    int started = -1;
    if (eventLoop)
        started = start();
    else
        std::thread([&] { started = start(); }).join();
    QCOMPARE(started, 0);
    // Now written in place through the open file, and into its page.
    QCOMPARE(file.write(encoded, " 0 \r\n 60.0294 \r\n 1.2832 \r\n"), 0);

    if (change == QLatin1String("replaced")) {
        writeBytes(other, "theirs");
        QVERIFY(::rename(QFile::encodeName(other).constData(), encoded.constData()) == 0);
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("renamed")) {
        QVERIFY(QFile::rename(path, other));
    } else if (change == QLatin1String("chmod")) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    } else if (change == QLatin1String("link")) {
        writeBytes(other, "target");
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(other, path));
    }
    if (eventLoop)
        QCoreApplication::processEvents();

    QCOMPARE(file.write(encoded, "third"), 0);
    QCOMPARE(readBytes(path), QByteArray("third"));
    QVERIFY(!QFileInfo(path).isSymLink());
    if (change == QLatin1String("renamed"))
        QCOMPARE(readBytes(other), QByteArray(" 0 \r\n 60.0294 \r\n 1.2832 \r\n")); // left alone
    if (change == QLatin1String("link"))
        QCOMPARE(readBytes(other), QByteArray("target"));
    // And it goes on in place after the change.
    const ino_t now = inodeOf(path);
    for (const QByteArray &t : positionStream(0, 5)) {
        QCOMPARE(file.write(encoded, t), 0);
        QCOMPARE(readBytes(path), t);
    }
    QCOMPARE(inodeOf(path), now);
}

void TestRewrittenFile::healsWhatOthersDidInPlace_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("writesToHeal"); // 1: the next write is right
    QTest::newRow("cut to nothing") << "empty" << 1;
    QTest::newRow("cut short") << "short" << 64;
    QTest::newRow("scribbled over") << "scribbled" << 64;
}

// Nobody else should write the file in place, but if someone does, the writer neither dies
// (a mapped page that is gone raises SIGBUS) nor keeps a wrong text for long.
void TestRewrittenFile::healsWhatOthersDidInPlace()
{
    QFETCH(QString, change);
    QFETCH(int, writesToHeal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("List.Npi"));
    const QByteArray encoded = QFile::encodeName(path);
    RewrittenFile file;
    const QByteArrayList texts = positionStream(2, 200);
    int next = 0;
    for (; next < 3; ++next)
        QCOMPARE(file.write(encoded, texts[next]), 0);

    if (change == QLatin1String("empty")) {
        QVERIFY(::truncate(encoded.constData(), 0) == 0);
    } else if (change == QLatin1String("short")) {
        QVERIFY(::truncate(encoded.constData(), 5) == 0);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.write("XXXXXXXXXXXXXXXXXXXX") == 20);
    }

    int healedAfter = 0;
    for (int i = 1; i <= 70 && healedAfter == 0; ++i, ++next) {
        QCOMPARE(file.write(encoded, texts[next]), 0);
        if (readBytes(path) == texts[next])
            healedAfter = i;
    }
    QVERIFY(healedAfter > 0);
    QVERIFY2(healedAfter <= writesToHeal, qPrintable(QString::number(healedAfter)));
    // And stays right from then on.
    for (int i = 0; i < 70; ++i, ++next) {
        QCOMPARE(file.write(encoded, texts[next]), 0);
        QCOMPARE(readBytes(path), texts[next]);
    }
}

void TestRewrittenFile::reportsAFolderThatIsMissing()
{
    QTemporaryDir dir;
    RewrittenFile file;
    QCOMPARE(file.write(QFile::encodeName(dir.filePath(QStringLiteral("gone/List.Npi"))), "x"), ENOENT);
}

TARN_TEST_MAIN(TestRewrittenFile)
#include "tst_rewrittenfile.moc"
