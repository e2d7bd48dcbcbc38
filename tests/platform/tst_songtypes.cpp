/*
 * Checks SongTypes with tables of file names: which names count as songs, what is left of a name
 * once its extension is cut, and the order, text and MIME types of the list. The song check runs
 * on decoded text and on raw bytes, and both must give the same result. Each _data slot fills rows
 * that Qt Test feeds one at a time to the slot of the same name, so the column names must match
 * what that slot fetches.
 */
#include "platform/PathCodec.h"
#include "platform/SongTypes.h"
#include "support/TestMain.h"

// The one list of song types: which names are songs, and how much of a song's name is its
// extension.
class TestSongTypes : public QObject
{
    Q_OBJECT
private slots:
    void isSong_data();
    void isSong();
    void extensionLength_data();
    void extensionLength();
    void theFiveComeFirst();
    void mimeTypes();
};

void TestSongTypes::isSong_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("song");
    // The rows come from the list itself, so a type added there gets these six cases without a
    // change here.
    for (const QString &e : SongTypes::extensions()) {
        const QByteArray ext = e.toLatin1();
        QTest::addRow("%s", ext.constData()) << "Blue Day." + ext << true;
        QTest::addRow("%s upper case", ext.constData()) << "BLUE DAY." + ext.toUpper() << true;
        QTest::addRow("%s in a path", ext.constData()) << "/music/My.Album/a.b." + ext << true;
        QTest::addRow("%s without its dot", ext.constData()) << "Blue Day" + ext << false;
        // With no dot the bare word "flac" is no song, while ".flac" below is one.
        QTest::addRow("%s alone", ext.constData()) << ext << false;
        QTest::addRow("%s then another", ext.constData()) << "Blue Day." + ext + ".txt" << false;
    }
    QTest::newRow("mixed case") << QByteArray("a.FlAc") << true;
    QTest::newRow("dot and extension only") << QByteArray(".flac") << true;
    QTest::newRow("no extension") << QByteArray("Blue Day") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("dot at the end") << QByteArray("Blue Day.") << false;
    // The last dot belongs to the folder and the file is just "a", so the search for an extension
    // must not cross the slash.
    QTest::newRow("folder with an extension") << QByteArray("/music/x.flac/a") << false;
    QTest::newRow("other type") << QByteArray("notes.txt") << false;
    // Near misses of "flac": one letter too many, then one missing at either end, so matching a
    // mere prefix or suffix of a type fails.
    QTest::newRow("longer than any type") << QByteArray("a.flacc") << false;
    QTest::newRow("a type's start") << QByteArray("a.fla") << false;
    QTest::newRow("a type's end") << QByteArray("a.lac") << false;
    QTest::newRow("two letters, not a type") << QByteArray("a.mp") << false;
    QTest::newRow("playlist") << QByteArray("a.m3u") << false;
    QTest::newRow("not UTF-8 before the extension") << QByteArray("caf\xe9.opus") << true;
    QTest::newRow("not UTF-8 in the extension") << QByteArray("a.fl\xe1") << false;
    // A ligature that folds to "fl" is no "f" and "l".
    QTest::newRow("ligature") << QByteArray("a.\xef\xac\x82" "ac") << false;
    QTest::newRow("blank after the extension") << QByteArray("a.flac ") << false;
}

void TestSongTypes::isSong()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, song);
    QCOMPARE(SongTypes::isSong(PathCodec::decodePath(name)), song);
    // The walk over a drive asks on the raw bytes and must agree.
    QCOMPARE(SongTypes::isSongName(name.constData(), size_t(name.size())), song);
}

void TestSongTypes::extensionLength_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    // The five: the last four characters, as always.
    QTest::newRow("mp3") << "Blue Day.mp3"
                         << "Blue Day";
    QTest::newRow("MID") << "Blue Day.MID"
                         << "Blue Day";
    QTest::newRow("dots in the name") << "a.b.wav"
                                      << "a.b";
    // The others: the whole extension.
    QTest::newRow("flac") << "Blue Day.flac"
                          << "Blue Day";
    // Case is ignored here too: "OPUS" goes with its dot, five characters, where a cut of four
    // would leave "Blue Day.".
    QTest::newRow("opus") << "Blue Day.OPUS"
                          << "Blue Day";
    QTest::newRow("aiff") << "Blue Day.aiff"
                          << "Blue Day";
    QTest::newRow("midi") << "Blue Day.midi"
                          << "Blue Day";
    QTest::newRow("ogg") << "Blue Day.ogg"
                         << "Blue Day";
    QTest::newRow("m4a") << "Blue Day.m4a"
                         << "Blue Day";
    // Dot and two letters make three characters; a cut of four would take the "y" as well.
    QTest::newRow("wv") << "Blue Day.wv"
                        << "Blue Day";
    QTest::newRow("au") << "Blue Day.au"
                        << "Blue Day";
    // No song type: the last four characters, whatever they are.
    QTest::newRow("other type") << "Blue Day.txt"
                                << "Blue Day";
    // The four characters cut are "jpeg", so the dot stays.
    QTest::newRow("longer extension of no type") << "Blue Day.jpeg"
                                                 << "Blue Day.";
    // Here the four are " Day", blank included, which leaves "Blue".
    QTest::newRow("no extension") << "Blue Day"
                                  << "Blue";
    // Nothing would be left: the name stays whole.
    QTest::newRow("extension only") << ".flac"
                                    << ".flac";
    // The whole name is four characters but its extension only three, so "x" remains; "abcd" below
    // has no such extension, and a cut of four would empty it.
    QTest::newRow("one letter and au") << "x.au"
                                       << "x";
    QTest::newRow("four characters") << "abcd"
                                     << "abcd";
}

void TestSongTypes::extensionLength()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QCOMPARE(SongTypes::withoutExtension(fileName).toString(), name);
}

void TestSongTypes::theFiveComeFirst()
{
    const QStringList five { "mp3", "wav", "wma", "snd", "mid" };
    QCOMPARE(SongTypes::extensions().mid(0, 5), five);
    // The exact text is held here, so a type added, dropped or moved in it needs the same change
    // in this literal.
    QCOMPARE(SongTypes::listText(),
        QStringLiteral("mp3, wav, wma, snd, mid, flac, ogg, oga, opus, m4a, aac, aif, aiff, wv, au, midi"));
}

void TestSongTypes::mimeTypes()
{
    const QStringList types = SongTypes::mimeTypes();
    // A set drops repeats, so equal sizes mean that no type is listed twice.
    QCOMPARE(QSet<QString>(types.begin(), types.end()).size(), types.size());
    // These must be present; the list may hold others, as long as they pass the loop below.
    for (const char *t : { "audio/mpeg", "audio/x-wav", "audio/x-ms-wma", "audio/basic", "audio/midi", "audio/flac",
             "audio/ogg", "audio/x-vorbis+ogg", "audio/x-opus+ogg", "audio/mp4", "audio/aac", "audio/x-aiff",
             "audio/x-wavpack" })
        QVERIFY2(types.contains(QLatin1String(t)), t);
    // A type with parameters, such as "audio/ogg; codecs=opus", would fail on its semicolon.
    for (const QString &t : types)
        QVERIFY2(t.startsWith(QLatin1String("audio/")) && !t.contains(QLatin1Char(';')), qPrintable(t));
}

TARN_TEST_MAIN(TestSongTypes)
#include "tst_songtypes.moc"
