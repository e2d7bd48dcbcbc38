#include "support/TestMain.h"

#include "extras/Extras.h"
#include "extras/LightShow.h"
#include "extras/ScriptedRandom.h"
#include "platform/GstMediaPlayer.h"
#include "platform/SettingsStore.h"
#include "session/Core.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "window/MainFrm.h"
#include "window/NumberField.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>

namespace {
// The main window over a Core whose one generator the test scripts.
struct Fixture
{
    // Members are built from top to bottom and destroyed in reverse, so core finds its folder and
    // services ready, and main goes before the core it was given.
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    FakeClock clock;
    ScriptedRandom random;
    GstMediaPlayer player;
    SettingsStore settings { dir.path() + QStringLiteral("/TarnPlayer.ini") };
    Core core { { dialogs, clock, random, player, settings }, dir.path() };
    MainFrm main { core };
    LightShow &show() { return main.extras->lightShow(); }

    QLabel *label(const char *text) const
    {
        for (QLabel *l : main.songInfoFrame->findChildren<QLabel *>())
            if (l->text() == QLatin1String(text))
                return l;
        return nullptr;
    }

    // The controls in the order they take their colours, each with the colour it shows.
    QList<QPair<QWidget *, QPalette::ColorRole>> controls() const
    {
        QList<QPair<QWidget *, QPalette::ColorRole>> c;
        for (QPushButton *b : main.transportButtons)
            c.append({ b, QPalette::Button });
        c.append({ main.nextSongButton, QPalette::Button });
        c.append({ main.driveList, QPalette::Button });
        c.append({ main.folderList, QPalette::Base });
        c.append({ main.fileList, QPalette::Base });
        c.append({ label("List Count :"), QPalette::Window });
        c.append({ label("Song Duration :"), QPalette::Window });
        c.append({ label("Current Position :"), QPalette::Window });
        c.append({ main.listCountField, QPalette::Base });
        c.append({ main.songLine, QPalette::Base });
        c.append({ main.durationField, QPalette::Base });
        c.append({ main.positionField, QPalette::Base });
        c.append({ main.playlistView, QPalette::Base });
        c.append({ main.controlFrame, QPalette::Window });
        c.append({ main.songInfoFrame, QPalette::Window });
        for (QPushButton *b : main.moveButtons)
            c.append({ b, QPalette::Button });
        return c;
    }
    QList<QColor> colours() const
    {
        QList<QColor> list;
        for (const auto &[w, role] : controls())
            list << w->palette().color(role);
        return list;
    }
};
} // namespace

class TestLightShow : public QObject
{
    Q_OBJECT
private slots:
    void startsOff();
    void colourOrderAndInterval();
    void channelsStayInRange_data();
    void channelsStayInRange();
    void offFreezesOnContinues();
};

void TestLightShow::startsOff()
{
    Fixture f;
    QCOMPARE(f.main.menus.lightShow->text(), QStringLiteral("L&ight Show"));
    QVERIFY(!f.main.menus.lightShow->isChecked());
    QVERIFY(!f.show().colourTimer.isActive());
    QCOMPARE(f.show().colourTimer.interval(), 10);
    // The Default Play State item itself changes nothing.
    f.main.menus.defaultPlayItem->trigger();
    QVERIFY(!f.show().isOn());
    QCOMPARE(f.random.draws, 0);
}

void TestLightShow::colourOrderAndInterval()
{
    Fixture f;
    // Draw k is k / 256, so each channel names the draw that made it.
    QList<float> steps;
    for (int i = 0; i < 76; ++i)
        steps << float(i) / 256;
    f.random.setValues(steps);
    const auto controls = f.controls();
    QCOMPARE(controls.size(), 25);
    for (const auto &c : controls)
        QVERIFY(c.first);
    f.show().paintNextColours();
    const QList<QColor> colours = f.colours();
    for (int i = 0; i < 25; ++i)
        QCOMPARE(colours[i], QColor(3 * i, 3 * i + 1, 3 * i + 2));
    // The 76th draw sets the next interval: floor(75 / 256 * 301 + 200).
    QCOMPARE(f.random.draws, 76);
    QCOMPARE(f.show().colourTimer.interval(), 288);

    // The colours show: the lower frame's free corner and the empty playlist's inside.
    f.main.show();
    const QImage frame = f.main.songInfoFrame->grab().toImage();
    QCOMPARE(QColor(frame.pixel(frame.width() - 4, frame.height() - 4)), colours[18]);
    const QImage list = f.main.playlistView->grab().toImage();
    QCOMPARE(QColor(list.pixel(list.width() / 2, list.height() / 2)), colours[16]);
    const QImage box = f.main.listCountField->grab().toImage();
    QCOMPARE(QColor(box.pixel(box.width() - 6, box.height() / 2)), colours[12]);
    if (qEnvironmentVariableIsSet("TARN_SHOT"))
        f.main.grab().save(qEnvironmentVariable("TARN_SHOT"));
}

void TestLightShow::channelsStayInRange_data()
{
    QTest::addColumn<QList<float>>("draws");
    QTest::addColumn<int>("interval"); // after the last step; 0: anywhere in 200 to 500
    // The largest draw must give floor(just under 301 + 200) = 500 and channel 255, not 501 and
    // 256.
    QTest::newRow("just below 1") << QList<float> { ScriptedRandom::JustBelowOne } << 500;
    QTest::newRow("zero") << QList<float> { 0.0f } << 200;
    QTest::newRow("mixed") << QList<float> { ScriptedRandom::JustBelowOne, 0.0f, 0.5f, 0.999f, 0.001f } << 0;
}

void TestLightShow::channelsStayInRange()
{
    QFETCH(QList<float>, draws);
    QFETCH(int, interval);
    Fixture f;
    f.random.setValues(draws);
    for (int step = 0; step < 200; ++step) {
        f.show().paintNextColours();
        for (const QColor &c : f.colours()) {
            QVERIFY(c.red() >= 0 && c.red() <= 255);
            QVERIFY(c.green() >= 0 && c.green() <= 255);
            QVERIFY(c.blue() >= 0 && c.blue() <= 255);
        }
        const int ms = f.show().colourTimer.interval();
        QVERIFY2(ms >= 200 && ms <= 500, qPrintable(QString::number(ms)));
    }
    if (interval) {
        QCOMPARE(f.show().colourTimer.interval(), interval);
        const int channel = interval == 500 ? 255 : 0;
        for (const QColor &c : f.colours())
            QCOMPARE(c, QColor(channel, channel, channel));
    }
}

void TestLightShow::offFreezesOnContinues()
{
    Fixture f;
    f.random.setValues({ 0.3f, 0.6f, 0.9f, 0.1f });
    f.main.show();
    const QList<QColor> before = f.colours();

    // On: the first step comes about 10 ms later, the next ones 200 to 500 ms apart.
    f.main.menus.lightShow->trigger();
    QVERIFY(f.main.menus.lightShow->isChecked());
    QVERIFY(f.show().isOn());
    QTRY_VERIFY(f.random.draws >= 76);
    QVERIFY(f.colours() != before);
    const int drawn = f.show().colourTimer.interval();
    QVERIFY(drawn >= 200 && drawn <= 500);

    // Off: the colours of the last step stay.
    f.main.menus.lightShow->trigger();
    QVERIFY(!f.main.menus.lightShow->isChecked());
    QVERIFY(!f.show().isOn());
    const QList<QColor> frozen = f.colours();
    const qsizetype draws = f.random.draws;
    QTest::qWait(600);
    QCOMPARE(f.colours(), frozen);
    QCOMPARE(f.random.draws, draws);

    // On again: it goes on with the interval drawn last.
    f.main.extras->switchLightShow();
    QVERIFY(f.main.menus.lightShow->isChecked());
    QCOMPARE(f.show().colourTimer.interval(), drawn);
    QTRY_VERIFY(f.random.draws > draws);
}

TARN_TEST_MAIN(TestLightShow)
#include "tst_lightshow.moc"
