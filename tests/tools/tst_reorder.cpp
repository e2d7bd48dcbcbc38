#include "support/TestMain.h"

#include "tools/Alpha.h"

namespace {
QList<int> positions(const QList<SortKey> &keys)
{
    QList<int> p;
    for (const SortKey &k : keys)
        p << k.position;
    return p;
}

// A list of count songs under /m/ named "s<position>.mp3", with the given paths put in.
QStringList listWith(int count, const QList<QPair<int, QString>> &at)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("/m/s%1.mp3").arg(i);
    for (const auto &[pos, path] : at)
        paths[pos] = path;
    return paths;
}
} // namespace

class TestReorder : public QObject
{
    Q_OBJECT
private slots:
    void alphaOrder_data();
    void alphaOrder();
    void alphaKeyParts();
};

void TestReorder::alphaOrder_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QList<int>>("order");

    QTest::newRow("empty") << QStringList() << QList<int>();
    QTest::newRow("one") << QStringList { "/m/only.mp3" } << QList<int> { 0 };
    QTest::newRow("letter case does not count")
        << QStringList { "/m/B.mp3", "/m/a.mp3", "/m/C.wav" } << QList<int> { 1, 0, 2 };
    QTest::newRow("folders ignored") << QStringList { "/a/zebra.mp3", "/z/apple.mp3", "/m/Mango.mid" }
                                     << QList<int> { 1, 2, 0 };
    // Equal names follow their old positions compared as text.
    QTest::newRow("same name: 10 before 2")
        << listWith(11, { { 2, "/one/Blue Day.mp3" }, { 10, "/two/Blue Day.mp3" } })
        << QList<int> { 10, 2, 0, 1, 3, 4, 5, 6, 7, 8, 9 };
    QTest::newRow("same name in any case is one run")
        << QStringList { "/x/song.mp3", "/y/SONG.wav", "/z/Song.mp3" } << QList<int> { 0, 1, 2 };
    QTest::newRow("extension not part of the name")
        << QStringList { "/m/b.mp3", "/m/a.wav", "/m/a.mp3" } << QList<int> { 1, 2, 0 };
    // The name marker follows the name: a blank (below '#') sorts a longer name first.
    QTest::newRow("name is a prefix of another")
        << QStringList { "/m/Blue.mp3", "/m/Blue Day.mp3", "/m/Bluebird.mp3" } << QList<int> { 1, 0, 2 };
}

void TestReorder::alphaOrder()
{
    QFETCH(QStringList, paths);
    QFETCH(QList<int>, order);
    const QList<SortKey> keys = Alpha(paths);
    QCOMPARE(positions(keys), order);
    for (const SortKey &k : keys)
        QCOMPARE(k.path, paths.at(k.position));
}

void TestReorder::alphaKeyParts()
{
    const SortKey k = SortKeys::makeKey(QStringLiteral("/Music/Blue Day.mp3"), 6);
    QCOMPARE(k.text, QStringLiteral("Blue Day#$%&*6*&%$#/Music/Blue Day.mp3"));
    QCOMPARE(k.name, QStringLiteral("Blue Day"));
    QCOMPARE(k.position, 6);
    QCOMPARE(k.path, QStringLiteral("/Music/Blue Day.mp3"));

    // A path holding the markers and blanks at its ends stays exact in its parts.
    const QString odd = QStringLiteral("/m/a*&%$#b#$%&*c.mp3 ");
    const SortKey o = SortKeys::makeKey(odd, 12);
    QCOMPARE(o.name, QStringLiteral("a*&%$#b#$%&*c."));
    QCOMPARE(o.path, odd);
    QCOMPARE(o.text, o.name + "#$%&*12*&%$#" + odd);

    // Too short to lose an extension: kept whole.
    QCOMPARE(SortKeys::sortName(QStringLiteral("/m/abc")), QStringLiteral("abc"));
    QCOMPARE(SortKeys::sortName(QStringLiteral("/m/abcde")), QStringLiteral("a"));
}

TARN_TEST_MAIN(TestReorder)
#include "tst_reorder.moc"
