#include "app/AppSettings.h"
#include "app/SettingsKeys.h"
#include "support/CoreFixture.h"
#include "support/TestMain.h"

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
        QCOMPARE(store.ReadSetting("Mode", "PMode", "0"), QStringLiteral("0"));
        QCOMPARE(store.ReadSetting("List", "List", ""), QString());
        store.WriteSetting("List", "List", "/home/u/Rock, Pop.Npl");
        store.WriteSetting("Mode", "IMode", "True");
    }
    // Written through at once, in INI form, sections as groups.
    QSettings raw(ini, QSettings::IniFormat);
    QCOMPARE(raw.value("List/List").toString(), QStringLiteral("/home/u/Rock, Pop.Npl"));
    QCOMPARE(raw.value("Mode/IMode").toString(), QStringLiteral("True"));
    SettingsStore again(ini);
    QCOMPARE(again.ReadSetting("List", "List", ""), QStringLiteral("/home/u/Rock, Pop.Npl"));
}

void TestSettings::setRegWritesInOrder()
{
    CoreFixture f;
    QStringList writes;
    f.settings.setWriteObserver([&](const QString &s, const QString &k, const QString &v) {
        writes << s + QLatin1Char('/') + k + QLatin1Char('=') + v;
    });
    f.core.ui.browserFolder = [] { return QStringLiteral("/media/music"); };
    f.core.state.CurList = f.home() + QStringLiteral("Rock.Npl");
    f.core.state.PlayMode = 2;
    f.core.state.IntroMode = true;
    f.core.state.DefPlay = 1;
    f.core.state.AutoUpdate = false;
    f.core.appSettings->SetReg();
    QCOMPARE(writes,
        QStringList({ QStringLiteral("List/List=") + f.home() + QStringLiteral("Rock.Npl"),
            QStringLiteral("Dir/Dir=/media/music"), QStringLiteral("Mode/PMode=2"),
            QStringLiteral("Mode/IMode=True"), QStringLiteral("Default/Play=1"),
            QStringLiteral("Update/Auto=False") }));
}

TARN_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
