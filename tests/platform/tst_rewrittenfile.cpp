#include "platform/RewrittenFile.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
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
    void reportsAFolderThatIsMissing();
};

namespace {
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
    QTest::newRow("replaced by a rename") << "replaced";
    QTest::newRow("removed") << "removed";
    QTest::newRow("renamed away") << "renamed";
    QTest::newRow("made read-only and back") << "chmod";
    QTest::newRow("replaced by a link") << "link";
}

void TestRewrittenFile::followsTheFileAtThePath()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("List.Npi"));
    const QString other = dir.filePath(QStringLiteral("Other.Npi"));
    const QByteArray encoded = QFile::encodeName(path);
    RewrittenFile file;
    QCOMPARE(file.write(encoded, "first"), 0);
    QCOMPARE(file.write(encoded, "second"), 0); // now written in place through the open file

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

    QCOMPARE(file.write(encoded, "third"), 0);
    QCOMPARE(readBytes(path), QByteArray("third"));
    QVERIFY(!QFileInfo(path).isSymLink());
    if (change == QLatin1String("renamed"))
        QCOMPARE(readBytes(other), QByteArray("second")); // the moved file is left alone
    if (change == QLatin1String("link"))
        QCOMPARE(readBytes(other), QByteArray("target"));
    // And it goes on in place after the change.
    QCOMPARE(file.write(encoded, "fourth!"), 0);
    QCOMPARE(file.write(encoded, "5th"), 0);
    QCOMPARE(readBytes(path), QByteArray("5th"));
}

void TestRewrittenFile::reportsAFolderThatIsMissing()
{
    QTemporaryDir dir;
    RewrittenFile file;
    QCOMPARE(file.write(QFile::encodeName(dir.filePath(QStringLiteral("gone/List.Npi"))), "x"), ENOENT);
}

TARN_TEST_MAIN(TestRewrittenFile)
#include "tst_rewrittenfile.moc"
