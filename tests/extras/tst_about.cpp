#include "support/TestMain.h"

#include "extras/About.h"
#include "extras/Complaints.h"
#include "extras/ScriptedRandom.h"
#include "platform/Random.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStyle>

namespace {
const QSet<QString> &quotations()
{
    static const QSet<QString> all = [] {
        QSet<QString> s;
        for (const char *q : Complaints::quotations())
            s.insert(QString::fromUtf8(q));
        return s;
    }();
    return all;
}

// Drags the left picture and lets go over the given point of the window.
void dragTo(About &w, const QPoint &windowPos)
{
    QTest::mousePress(w.draggedPicture, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w.draggedPicture, Qt::LeftButton, {}, w.draggedPicture->mapFrom(&w, windowPos));
}

QPoint centreOf(const QWidget *child)
{
    return child->geometry().center();
}

QColor background(const QWidget *w, QPalette::ColorRole role = QPalette::Window)
{
    return w->palette().color(role);
}
} // namespace

class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void opensWithTitleAndColours();
    void complaintsThenShuffledQuotations();
    void quotationOrderDiffersBetweenOpenings();
    void dropTargets_data();
    void dropTargets();
    void hiddenMessageBand_data();
    void hiddenMessageBand();
    void hiddenMessageThroughWindow_data();
    void hiddenMessageThroughWindow();
    void colourTimer();
    void titleLineShowsItsLettersWhole();
};

void TestAbout::opensWithTitleAndColours()
{
    ScriptedDialogs dialogs;
    FakeClock clock;
    // Draws 0, 1/256, 2/256 ...: each channel is the draw's number, in drawing order.
    QList<float> steps;
    for (int i = 0; i < 256; ++i)
        steps << float(i) / 256;
    ScriptedRandom random(steps);
    About w(dialogs, random, clock);
    QCOMPARE(w.titleLine->text(), QStringLiteral("Tarn Audio Player V 20.01.03"));
    QCOMPARE(w.windowTitle(), QStringLiteral("About"));
    QCOMPARE(w.titleLine->font().pointSize(), 24);
    const QList<QWidget *> order = { w.titleLine, w.creatorCaption, w.creatorField, w.websiteCaption,
        w.websiteField, w.emailCaption, w.emailField };
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(background(order[i]), QColor(3 * i, 3 * i + 1, 3 * i + 2));
    QCOMPARE(background(w.closeButton, QPalette::Button), QColor(21, 22, 23));
    QCOMPARE(background(&w), QColor(24, 25, 26));
    QCOMPARE(background(w.targetPicture), background(&w));
    QCOMPARE(background(w.draggedPicture), background(&w));
    // The complaint table is built from a clock seed after the colours.
    QCOMPARE(random.seeds, QList<double> { clock.secondsSinceMidnight() });
    QCOMPARE(random.draws, 27 + 2000);
    QVERIFY(w.colourTimer.isActive());
    QCOMPARE(w.colourTimer.interval(), 1000);
}

void TestAbout::complaintsThenShuffledQuotations()
{
    ScriptedDialogs dialogs;
    FakeClock clock;
    LcgRandom random;
    About w(dialogs, random, clock);
    w.show();
    // Through the mouse: onto the title, then a plain click on the picture itself.
    dragTo(w, centreOf(w.titleLine));
    QTest::mouseClick(w.draggedPicture, Qt::LeftButton);
    for (int i = 2; i < 71 + 51 + 3; ++i)
        w.dropAt(centreOf(w.titleLine));
    QStringList shown;
    for (const auto &m : dialogs.shown()) {
        QCOMPARE(m.title, QString());
        QCOMPARE(m.buttons, Dialogs::Buttons::Ok);
        shown << m.text;
    }
    QCOMPARE(shown.size(), 71 + 51 + 3);
    QCOMPARE(shown.mid(0, 5), (QStringList { "Ow", "Ow!", "Ow!!", "That hurts!", "That really hurts!" }));
    for (int i = 0; i < 20; ++i)
        QCOMPARE(shown[i], QString::fromUtf8(Complaints::complaints()[i]));
    QVERIFY(shown[19].contains(QLatin1String("nothing more to say")));
    // Positions 21 to 71: every quotation once; then a fresh shuffle of all of them, never a
    // complaint and never an empty text.
    QCOMPARE(QSet<QString>(shown.begin() + 20, shown.begin() + 71), quotations());
    QCOMPARE(QSet<QString>(shown.begin() + 71, shown.begin() + 122), quotations());
    for (int i = 71; i < shown.size(); ++i)
        QVERIFY2(quotations().contains(shown[i]), qPrintable(shown[i]));
    // The third text of the third pass.
    QCOMPARE(w.complaints().lastShown, 22);
}

void TestAbout::quotationOrderDiffersBetweenOpenings()
{
    ScriptedDialogs dialogs;
    FakeClock clock;
    LcgRandom random;
    QList<QStringList> orders;
    for (double at : { 36000.0, 36001.0 }) {
        clock.set(at);
        dialogs.clear();
        About w(dialogs, random, clock);
        for (int i = 0; i < 71; ++i)
            w.showNextText();
        QCOMPARE(dialogs.shown().first().text, QStringLiteral("Ow"));
        QStringList order;
        for (int i = 20; i < 71; ++i)
            order << dialogs.shown()[i].text;
        orders << order;
    }
    QVERIFY(orders[0] != orders[1]);
}

void TestAbout::dropTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("complaints");
    QTest::newRow("background") << "background" << 1;
    QTest::newRow("creator") << "creatorField" << 1;
    QTest::newRow("Close button") << "closeButton" << 1;
    QTest::newRow("itself") << "draggedPicture" << 1;
    QTest::newRow("right picture, top left") << "targetPicture" << 0;
    QTest::newRow("outside the window") << "outside" << 0;
}

void TestAbout::dropTargets()
{
    QFETCH(QString, target);
    QFETCH(int, complaints);
    ScriptedDialogs dialogs;
    FakeClock clock;
    LcgRandom random;
    About w(dialogs, random, clock);
    w.show();
    const QHash<QString, QPoint> places = {
        { "background", QPoint(w.width() / 2, w.height() - 2) },
        { "creatorField", centreOf(w.creatorField) },
        { "closeButton", centreOf(w.closeButton) },
        { "draggedPicture", centreOf(w.draggedPicture) },
        { "targetPicture", w.targetPicture->geometry().topLeft() + QPoint(1, 1) },
        { "outside", QPoint(w.width() + 40, 5) },
    };
    const QPoint at = places.value(target);
    dragTo(w, at);
    QCOMPARE(dialogs.shown().size(), complaints);
    if (complaints)
        QCOMPARE(dialogs.shown().first().text, QStringLiteral("Ow"));
}

void TestAbout::hiddenMessageBand_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("shows");
    QTest::newRow("centre of the band") << 240 << 240 << true;
    QTest::newRow("left edge") << 171 << 240 << false;
    QTest::newRow("just inside left") << 172 << 240 << true;
    QTest::newRow("just inside right") << 308 << 240 << true;
    QTest::newRow("right edge") << 309 << 240 << false;
    QTest::newRow("top edge") << 240 << 171 << false;
    QTest::newRow("just inside top") << 240 << 172 << true;
    QTest::newRow("just inside bottom") << 240 << 308 << true;
    QTest::newRow("bottom edge") << 240 << 309 << false;
    QTest::newRow("corner inside") << 172 << 308 << true;
    QTest::newRow("top left of the picture") << -240 << -240 << false;
}

void TestAbout::hiddenMessageBand()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, shows);
    // dx and dy are measured from the point less half the dragged picture.
    QCOMPARE(HiddenMessage::hit(dx + 240, dy + 240, 480, 480, 480, 480), shows);
    // Other sizes round w / 2 and w / 7 to whole twips, halves to the even neighbour:
    // 7 x 68.5 = 479.5 gives 240 - 68 < dx < 240 + 68 (with 240 from 239.75).
    QCOMPARE(HiddenMessage::hit(dx + 240, dy + 240, 479.5, 479.5, 480, 480),
        dx > 172 && dx < 308 && dy > 172 && dy < 308);
}

void TestAbout::hiddenMessageThroughWindow_data()
{
    QTest::addColumn<QPoint>("inPicture"); // pixels of 15 twips
    QTest::addColumn<bool>("shows");
    // Twips 420 to 465 less half of the dragged picture lie inside the band.
    QTest::newRow("bottom right") << QPoint(30, 30) << true;
    QTest::newRow("band's top left") << QPoint(28, 28) << true;
    QTest::newRow("just outside, left") << QPoint(27, 30) << false;
    QTest::newRow("just outside, top") << QPoint(30, 27) << false;
    QTest::newRow("top left") << QPoint(2, 2) << false;
    QTest::newRow("centre") << QPoint(16, 16) << false;
}

void TestAbout::hiddenMessageThroughWindow()
{
    QFETCH(QPoint, inPicture);
    QFETCH(bool, shows);
    ScriptedDialogs dialogs;
    FakeClock clock;
    LcgRandom random;
    About w(dialogs, random, clock);
    w.show();
    QCOMPARE(w.targetPicture->size(), QSize(32, 32));
    dragTo(w, w.targetPicture->geometry().topLeft() + inPicture);
    QCOMPARE(dialogs.shown().size(), shows ? 1 : 0);
    if (shows) {
        QCOMPARE(dialogs.shown().first().text, HiddenMessage::text());
        QCOMPARE(dialogs.shown().first().icon, Dialogs::Icon::Information);
    }
}

void TestAbout::colourTimer()
{
    ScriptedDialogs dialogs;
    FakeClock clock;
    ScriptedRandom random({ 0.25f });
    About w(dialogs, random, clock);
    w.show();
    QVERIFY(w.colourTimer.isActive());

    // Each tick draws new colours and then the next interval: 200 to 500 ms.
    random.setValues({ ScriptedRandom::JustBelowOne });
    w.changeColours();
    QCOMPARE(background(&w), QColor(255, 255, 255));
    QCOMPARE(w.colourTimer.interval(), 500);
    QVERIFY(w.colourTimer.isActive());
    random.setValues({ 0.0f });
    w.changeColours();
    QCOMPARE(background(&w), QColor(0, 0, 0));
    QCOMPARE(w.colourTimer.interval(), 200);

    // A hidden window stops at its next tick, and showing it again does not restart it.
    w.hide();
    QTRY_VERIFY_WITH_TIMEOUT(!w.colourTimer.isActive(), 5000);
    w.show();
    QTest::qWait(600);
    QVERIFY(!w.colourTimer.isActive());

    // "Close" stops it and destroys the window.
    auto *closing = new About(dialogs, random, clock);
    QPointer<About> gone(closing);
    closing->show();
    QTest::mouseClick(closing->closeButton, Qt::LeftButton);
    QTRY_VERIFY(!gone);
}

// Also run with a font resolution above the window's own (144 dots per inch, no scaling), where
// the title's font needs more than the line's usual height.
void TestAbout::titleLineShowsItsLettersWhole()
{
    ScriptedDialogs dialogs;
    FakeClock clock;
    ScriptedRandom random({ 0.5f });
    About w(dialogs, random, clock);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QLabel *title = w.titleLine;
    const QFontMetrics metrics(title->font());
    const QString why = QStringLiteral("line %1 px, font %2 px").arg(title->height()).arg(metrics.height());
    // The whole line box of the text, tops of the letters included, lies inside the label...
    QVERIFY2(title->contentsRect().height() >= metrics.height(), qPrintable(why));
    const QRect text = QStyle::alignedRect(Qt::LeftToRight, title->alignment(),
        QSize(metrics.horizontalAdvance(title->text()), metrics.height()), title->contentsRect());
    QVERIFY2(title->contentsRect().contains(text), qPrintable(why));
    // ...and the label inside the window, clear of every other control.
    QVERIFY(w.rect().contains(title->geometry()));
    for (const QWidget *other : w.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other == title)
            continue;
        QVERIFY2(!other->geometry().intersects(title->geometry()), qPrintable(other->objectName()));
        QVERIFY(w.rect().contains(other->geometry()));
    }
}

TARN_TEST_MAIN(TestAbout)
#include "tst_about.moc"
