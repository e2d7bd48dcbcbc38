#include "app/AppSettings.h"
#include "app/SettingsKeys.h"
#include "platform/PathCodec.h"
#include "playlist/RecentLists.h"
#include "support/CoreFixture.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSettings>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void playMode_data();
    void playMode();
    void defPlay_data();
    void defPlay();
    void booleans_data();
    void booleans();
    void storeRoundTripAndDefaults();
    void setRegWritesInOrder();
    void pathsKeepEveryByteThroughTheFile_data();
    void pathsKeepEveryByteThroughTheFile();
    void lengthCheckIndexIsWrittenInPlace_data();
    void lengthCheckIndexIsWrittenInPlace();
};

void TestSettings::playMode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::newRow("digit") << "2" << 2;
    QTest::newRow("3 followed by letters") << "3abc" << 3;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "x" << 0;
    QTest::newRow("half rounds to even, down") << "2.5" << 2;
    QTest::newRow("half rounds to even, up") << "1.5" << 2;
    QTest::newRow("blanks inside") << " 1 " << 1;
    QTest::newRow("out of range falls back") << "7" << 0;
    QTest::newRow("negative falls back") << "-1" << 0;
}

void TestSettings::playMode()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QCOMPARE(int(AppSettings::readPlayMode(text)), mode);
}

void TestSettings::defPlay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("out of range") << "7" << 0;
    QTest::newRow("not a number") << "stop" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("1.5 rounds to 2") << "1.5" << 2;
}

void TestSettings::defPlay()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(AppSettings::readDefPlay(text), value);
}

void TestSettings::booleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("value");
    QTest::newRow("True") << "True" << false << true;
    QTest::newRow("true") << "true" << false << true;
    QTest::newRow("FALSE") << "FALSE" << true << false;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("-1") << "-1" << false << true;
    QTest::newRow("2.5") << "2.5" << false << true;
    QTest::newRow("maybe keeps default true") << "maybe" << true << true;
    QTest::newRow("maybe keeps default false") << "maybe" << false << false;
    QTest::newRow("empty keeps default") << "" << true << true;
}

void TestSettings::booleans()
{
    QFETCH(QString, text);
    QFETCH(bool, defaultValue);
    QFETCH(bool, value);
    QCOMPARE(AppSettings::readBool(text, defaultValue), value);
}

void TestSettings::storeRoundTripAndDefaults()
{
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/TarnPlayer/TarnPlayer.ini");
    {
        SettingsStore store(ini);
        QCOMPARE(store.readSetting("Mode", "PMode", "0"), QStringLiteral("0"));
        QCOMPARE(store.readSetting("List", "List", ""), QString());
        store.writeSetting("List", "List", "/home/u/Rock, Pop.Npl");
        store.writeSetting("Mode", "IMode", "True");
    }
    // Written through at once, in INI form, sections as groups.
    QSettings raw(ini, QSettings::IniFormat);
    QCOMPARE(raw.value("List/List").toString(), QStringLiteral("/home/u/Rock, Pop.Npl"));
    QCOMPARE(raw.value("Mode/IMode").toString(), QStringLiteral("True"));
    SettingsStore again(ini);
    QCOMPARE(again.readSetting("List", "List", ""), QStringLiteral("/home/u/Rock, Pop.Npl"));
}

void TestSettings::setRegWritesInOrder()
{
    CoreFixture f;
    QStringList writes;
    f.settings.setWriteObserver([&](const QString &s, const QString &k, const QString &v) {
        writes << s + QLatin1Char('/') + k + QLatin1Char('=') + v;
    });
    f.core.appSettings->browserFolder = [] { return QStringLiteral("/media/music"); };
    f.core.state.currentListPath = f.home() + QStringLiteral("Rock.Npl");
    f.core.state.playMode = PlayMode::OnceThrough;
    f.core.state.introductionMode = true;
    f.core.state.defaultPlay = 1;
    f.core.state.autoUpdateCheck = false;
    f.core.appSettings->saveSettings();
    QCOMPARE(writes,
        QStringList({ QStringLiteral("List/List=") + f.home() + QStringLiteral("Rock.Npl"),
            QStringLiteral("Dir/Dir=/media/music"), QStringLiteral("Mode/PMode=2"),
            QStringLiteral("Mode/IMode=True"), QStringLiteral("Default/Play=1"),
            QStringLiteral("Update/Auto=False") }));
}

void TestSettings::pathsKeepEveryByteThroughTheFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    // Latin-1 bytes and a stray continuation byte: not valid UTF-8, as names on old disks are.
    const QByteArray odd("/home/u/caf\xe9 \x80");
    QTest::newRow("List") << "List/List" << odd + ".Npl";
    QTest::newRow("Dir") << "Dir/Dir" << odd;
    for (int i = 0; i < RecentLists::Shown; ++i)
        QTest::addRow("Last/%d", i) << QStringLiteral("Last/%1").arg(i)
                                    << odd + QByteArray::number(i) + ".Npl";
    QTest::newRow("List, valid UTF-8") << "List/List" << QByteArray("/home/u/caf\xc3\xa9.Npl");
}

void TestSettings::pathsKeepEveryByteThroughTheFile()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    const QString value = PathCodec::decodePath(bytes);
    CoreFixture f;
    // Written by the program's own writers: saveSettings and the recent lists.
    f.core.state.currentListPath = key == QLatin1String("List/List") ? value : f.home() + QStringLiteral("Rock.Npl");
    f.core.appSettings->browserFolder
        = [&] { return key == QLatin1String("Dir/Dir") ? value : QStringLiteral("/media"); };
    f.core.appSettings->saveSettings();
    std::array<QString, RecentLists::Slots> recent;
    for (int i = 0; i < RecentLists::Shown; ++i)
        recent[i]
            = key == QStringLiteral("Last/%1").arg(i) ? value : f.home() + QStringLiteral("L%1.Npl").arg(i);
    f.core.recent->setEntries(recent);
    f.core.recent->saveRecentLists();

    // Read back by a program that has only the file: QSettings keeps what it wrote for a file
    // name, so the copy goes under another one.
    const QString copy = f.dir.path() + QStringLiteral("/copy.ini");
    QVERIFY(QFile::copy(f.settings.fileName(), copy));
    SettingsStore store(copy);
    Core other({ f.dialogs, f.clock, f.random, f.player, store }, f.home());
    QString back;
    if (key == QLatin1String("List/List")) {
        back = AppSettings::readList(other.appSettings->read(Keys::List.section, Keys::List.key, ""));
    } else if (key == QLatin1String("Dir/Dir")) {
        back = other.appSettings->read(Keys::Dir.section, Keys::Dir.key, "");
    } else {
        other.recent->loadRecentLists();
        back = other.recent->entries().at(key.mid(5).toInt());
    }
    QCOMPARE(PathCodec::encodePath(back), bytes);

    // The other values stay plain text, so that files written before read as they did.
    QSettings raw(copy, QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Mode/PMode")).metaType().id(), int(QMetaType::QString));
    QCOMPARE(raw.value(key).metaType().id(),
        int(QString::fromUtf8(bytes).toUtf8() == bytes ? QMetaType::QString : QMetaType::QByteArray));
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
}


void TestSettings::lengthCheckIndexIsWrittenInPlace_data()
{
    // Indexes written in turn; whether the last one may go into the file in place (same length
    // as the text before it, which the file holds already).
    QTest::addColumn<QStringList>("indexes");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("first write") << QStringList { "0" } << false;
    QTest::newRow("same length") << QStringList { "0", "7" } << true;
    QTest::newRow("many, same length") << QStringList { "10", "11", "12", "99" } << true;
    QTest::newRow("longer") << QStringList { "9", "10" } << false;
    QTest::newRow("shorter") << QStringList { "100", "99" } << false;
}

void TestSettings::lengthCheckIndexIsWrittenInPlace()
{
    QFETCH(QStringList, indexes);
    QFETCH(bool, inPlace);
    CoreFixture f;
    AppSettings &settings = *f.core.appSettings;
    const QString file = f.settings.fileName();
    // Keys around it, in its section and others, must come through untouched.
    settings.write(Keys::List.section, Keys::List.key, QStringLiteral("/home/user/My Songs.Npl"));
    settings.write(Keys::PMode.section, Keys::PMode.key, QStringLiteral("2"));
    QStringList observed;
    f.settings.setWriteObserver([&](const QString &section, const QString &key, const QString &text) {
        observed << section + QLatin1Char('/') + key + QLatin1Char('=') + text;
    });
    // The store rewrites its file through a new one, which the file opened before does not see;
    // a write in place goes into the file itself.
    QFile before(file);
    for (const QString &index : indexes) {
        before.close();
        QVERIFY(before.open(QIODevice::ReadOnly));
        settings.write(Keys::ListIndex.section, Keys::ListIndex.key, index);
    }
    const QString last = indexes.constLast();
    QCOMPARE(before.readAll().contains("\nIndex=" + last.toLatin1() + '\n'), inPlace);
    QCOMPARE(observed.size(), indexes.size());
    QCOMPARE(observed.constLast(), QStringLiteral("List/Index=") + last);
    QCOMPARE(settings.read(Keys::ListIndex.section, Keys::ListIndex.key, ""), last);
    // What another reader of the file sees at once, and a store opened afresh.
    {
        // Read through a copy: QSettings keeps each file it parsed in the process and takes it as
        // unchanged when its size and time in milliseconds are, which a write in place of the
        // same length within the same millisecond leaves so. A reader in another process has no
        // such memory.
        const QString copy = file + QStringLiteral(".reader");
        QFile::remove(copy);
        QVERIFY(QFile::copy(file, copy));
        QSettings fresh(copy, QSettings::IniFormat);
        QCOMPARE(fresh.status(), QSettings::NoError);
        QCOMPARE(fresh.value(QStringLiteral("List/Index")).toString(), last);
        QCOMPARE(fresh.value(QStringLiteral("List/List")).toString(), QStringLiteral("/home/user/My Songs.Npl"));
        QCOMPARE(fresh.value(QStringLiteral("Mode/PMode")).toString(), QStringLiteral("2"));
    }
    // A later rewrite of the whole file (another key, or a group of them) keeps the index.
    settings.write(Keys::Close.section, Keys::Close.key, QStringLiteral("False"));
    {
        const SettingsStore::Batch batch(f.settings);
        settings.write(Keys::PMode.section, Keys::PMode.key, QStringLiteral("3"));
    }
    SettingsStore reopened(file);
    QCOMPARE(reopened.readSetting(QStringLiteral("List"), QStringLiteral("Index"), QString()), last);
    QCOMPARE(reopened.readSetting(QStringLiteral("Close"), QStringLiteral("Close"), QString()), QStringLiteral("False"));
    QCOMPARE(reopened.readSetting(QStringLiteral("Mode"), QStringLiteral("PMode"), QString()), QStringLiteral("3"));
    QCOMPARE(reopened.readSetting(QStringLiteral("List"), QStringLiteral("List"), QString()),
        QStringLiteral("/home/user/My Songs.Npl"));
}

TARN_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
