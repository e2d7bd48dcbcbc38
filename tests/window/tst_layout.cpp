/*
 * Checks where the player's main window puts its controls and how it holds its size and place on
 * the screen. The first tests call the pure functions of LayoutRules with hand-worked numbers, in
 * twips for control positions and minimum sizes and in pixels for screen rectangles. The later
 * ones show a real MainFrm and compare its geometry in pixels, with 15 twips to the pixel at 96
 * dpi. They poll with the QTRY macros, because moves, resizes and the layout that follows them
 * arrive through the event loop. The last test measures and samples the drawn button captions and
 * checks that the lists show whole rows.
 */
#include "support/CoreFixture.h"
#include "support/TestMain.h"

#include "window/FittingButton.h"
#include "window/LayoutRules.h"
#include "window/MainFrm.h"
#include "window/MainLayout.h"

#include <QFrame>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QStyleOptionButton>

using namespace LayoutRules;

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name ending
// in _data, which supplies its rows. Rename such a pair together, and keep the QFETCH names and
// types equal to the columns.
class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    void sizeElesAtTheMinimum();
    void sizeElesFollowsTheWindow_data();
    void sizeElesFollowsTheWindow();
    void minimumSnap_data();
    void minimumSnap();
    void holdWithinScreen_data();
    void holdWithinScreen();
    void workArea_data();
    void workArea();
    void realWindowSnapsBackToTheMinimum();
    void realWindowMaximisedBecomesNormalCoveringTheWorkArea();
    void realWindowHeldWithinTheScreenWhenMoved();
    void captionsAndListRowsWholeAtEverySize_data();
    void captionsAndListRowsWholeAtEverySize();
};

void TestLayout::sizeElesAtTheMinimum()
{
    // At the smallest window the upper frame gets 4245 - 1770 = 2475 twips, and the lower strip
    // starts where it ends. Each list gets (2475 - 1290 - 500) / 2 = 342.5, cut to 342, plus one.
    // The six buttons share 7290 - 2880 = 4410 twips, 735 each, so they stand edge to edge from
    // 2760.
    const Elements e = layOutControls(MinHeight, MinClientWidth);
    QCOMPARE(e.controlFrame.height, 2475);
    QCOMPARE(e.songInfoFrame.top, 2475);
    QCOMPARE(e.playlistView.height, 1510);
    QCOMPARE(e.folderList.height, 343);
    QCOMPARE(e.fileList.height, 343);
    QCOMPARE(e.fileList.top, 2083);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(e.moveButtons[i].top, 1740);
        QCOMPARE(e.moveButtons[i].width, 735);
        QCOMPARE(e.moveButtons[i].left, 2760 + i * 735);
    }
}

void TestLayout::sizeElesFollowsTheWindow_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<int>("frame1Height");
    QTest::addColumn<int>("dirHeight");
    QTest::addColumn<int>("moveWidth");
    // The playlist is as wide as the six move buttons before rounding: the client width less 2880,
    // so 12930 gives 10050.
    QTest::addColumn<int>("list1Width");
    // The size at creation: the controls stand where the window first puts them.
    QTest::newRow("creation") << 9060 << 12930 << 7290 << 2751 << 1675 << 10050;
    // (2477 - 1290 - 500) / 2 = 343.5: rounded down, then one added.
    QTest::newRow("odd remainder") << 4247 << 7296 << 2477 << 344 << 736 << 4416;
    // (7293 - 2880) / 6 = 735.5 and 734.5: a half goes to the even neighbour.
    QTest::newRow("half to even width, up") << 5000 << 7293 << 3230 << 721 << 736 << 4413;
    // With the row before it, this pins the rounding rule: 735.5 goes up to 736 and 734.5 down to
    // 734. Rounding halves always up would give 735 here, and truncating would give 735 in the row
    // before.
    QTest::newRow("half to even width, down") << 5000 << 7287 << 3230 << 721 << 734 << 4407;
}

void TestLayout::sizeElesFollowsTheWindow()
{
    QFETCH(int, height);
    QFETCH(int, clientWidth);
    QFETCH(int, frame1Height);
    QFETCH(int, dirHeight);
    QFETCH(int, moveWidth);
    QFETCH(int, list1Width);
    const Elements e = layOutControls(height, clientWidth);
    QCOMPARE(e.controlFrame.height, frame1Height);
    QCOMPARE(e.controlFrame.width, clientWidth);
    QCOMPARE(e.songInfoFrame.width, clientWidth);
    // The strip's bottom must meet the end of the client area at any height, so whatever the upper
    // frame gains, the strip moves down by.
    QCOMPARE(e.songInfoFrame.top + e.songInfoFrame.height, height - NonClientHeight);
    QCOMPARE(e.folderList.height, dirHeight);
    // The file list hangs 60 twips below the folder list, so it moves with that list's height: at
    // the minimum, 1680 + 343 + 60 = 2083.
    QCOMPARE(e.fileList.top, e.folderList.top + dirHeight + 60);
    QCOMPARE(e.moveButtons[0].width, moveWidth);
    // Positions step by the rounded width, not by the exact sixth, so neighbouring buttons neither
    // overlap nor leave a gap.
    QCOMPARE(e.moveButtons[5].left, 2760 + 5 * moveWidth);
    QCOMPARE(e.moveButtons[0].top + e.moveButtons[0].height + 120, frame1Height);
    QCOMPARE(e.playlistView.width, list1Width);
    QCOMPARE(e.songLine.width, clientWidth - 240);
}

void TestLayout::minimumSnap_data()
{
    QTest::addColumn<QSize>("outer"); // width, height
    // The outer width is 120 twips more than the client width in each row. The minimum applies to
    // the client width, so a window that is too narrow snaps to 7290 + 120 = 7410 outside, while
    // the minimum height of 4245 is already an outer one.
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<QSize>("snapped");
    QTest::newRow("large enough") << QSize(9000, 6000) << 8880 << QSize(9000, 6000);
    QTest::newRow("too narrow: client width becomes the minimum")
        << QSize(5120, 6000) << 5000 << QSize(7410, 6000);
    QTest::newRow("too low") << QSize(9000, 3000) << 8880 << QSize(9000, 4245);
    QTest::newRow("both") << QSize(1000, 100) << 880 << QSize(7410, 4245);
    QTest::newRow("exactly the minimum") << QSize(7410, 4245) << 7290 << QSize(7410, 4245);
}

void TestLayout::minimumSnap()
{
    QFETCH(QSize, outer);
    QFETCH(int, clientWidth);
    QFETCH(QSize, snapped);
    // The namespace must be written out: inside the class the test slot of the same name hides the
    // function, in spite of the using directive. The same holds for holdWithinScreen and workArea
    // below.
    QCOMPARE(LayoutRules::minimumSnap(outer.width(), clientWidth, outer.height()), snapped);
}

void TestLayout::holdWithinScreen_data()
{
    // A 1280 x 1024 screen less its bottom band of 400 twips (27 pixels).
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("held");
    const QRect screen(0, 0, 1280, 997);
    QTest::newRow("inside stays") << screen << QRect(100, 100, 600, 400) << QRect(100, 100, 600, 400);
    QTest::newRow("off the left") << screen << QRect(-50, 100, 600, 400) << QRect(0, 100, 600, 400);
    QTest::newRow("off the top") << screen << QRect(100, -30, 600, 400) << QRect(100, 0, 600, 400);
    // A window that fits keeps its size and is only moved: its top becomes 997 - 400 = 597.
    QTest::newRow("over the bottom: bottom on the band")
        << screen << QRect(100, 800, 600, 400) << QRect(100, 597, 600, 400);
    QTest::newRow("over the right") << screen << QRect(900, 100, 600, 400) << QRect(680, 100, 600, 400);
    // A window larger than the area cannot be held by moving alone, so it also shrinks to the
    // area's size.
    QTest::newRow("wider and higher than the screen")
        << screen << QRect(-10, -10, 2000, 1500) << QRect(0, 0, 1280, 997);
    QTest::newRow("exactly the screen") << screen << screen << screen;
    // A panel on top and one on the left: the free area's edges count, not the screen's.
    const QRect panels(60, 30, 1220, 994);
    QTest::newRow("under a top panel") << panels << QRect(100, 0, 600, 400) << QRect(100, 30, 600, 400);
    QTest::newRow("under a left panel") << panels << QRect(0, 100, 600, 400) << QRect(60, 100, 600, 400);
    QTest::newRow("panels: too large") << panels << QRect(0, 0, 1280, 1024) << panels;
}

void TestLayout::holdWithinScreen()
{
    QFETCH(QRect, area);
    QFETCH(QRect, window);
    QFETCH(QRect, held);
    QCOMPARE(LayoutRules::holdWithinScreen(window, area), held);
}

void TestLayout::workArea_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<double>("twipsPerPixel");
    QTest::addColumn<QRect>("area");
    // Where the available area equals the whole screen, a band is kept free at the bottom: 400 /
    // 15 is about 27 pixels, and 1024 - 27 = 997.
    QTest::newRow("no panel: the band of 400 twips at 96 dpi")
        << QRect(0, 0, 1280, 1024) << QRect(0, 0, 1280, 1024) << 15.0 << QRect(0, 0, 1280, 997);
    QTest::newRow("no panel at 144 dpi")
        << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080) << 10.0 << QRect(0, 0, 1920, 1040);
    // Once a panel has reduced the available area, that area is taken as it is, with no further
    // band.
    QTest::newRow("a panel on top") << QRect(0, 0, 1280, 1024) << QRect(0, 24, 1280, 1000) << 15.0
                                    << QRect(0, 24, 1280, 1000);
    QTest::newRow("second screen, no panel")
        << QRect(1280, 0, 800, 600) << QRect(1280, 0, 800, 600) << 15.0 << QRect(1280, 0, 800, 573);
}

void TestLayout::workArea()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(double, twipsPerPixel);
    QFETCH(QRect, area);
    QCOMPARE(LayoutRules::workArea(screen, available, twipsPerPixel), area);
}

void TestLayout::realWindowSnapsBackToTheMinimum()
{
    CoreFixture f;
    MainFrm main(f.core);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.resize(200, 100);
    // 7290 twips of client width, and an outer height of 4245 twips, at 96 dpi.
    QTRY_COMPARE(main.width(), 486);
    QTRY_COMPARE(main.frameGeometry().height(), 283);
    // The controls follow: the lower strip ends at the bottom of the client area.
    QTRY_COMPARE(main.songInfoFrame->geometry().bottom(), main.centralWidget()->height() - 1);
    // The 8 pixels are the 120 twips left beside the last button: (2760 + 6 * 735) / 15 = 478 =
    // 486 - 8. The extra 1 is there because QRect's right() and bottom() name the last pixel
    // inside the rectangle.
    QCOMPARE(main.moveButtons[5]->geometry().right(), 486 - 8 - 1);
    QCOMPARE(main.moveButtons[0]->geometry().bottom() + 1 + 8, main.controlFrame->height());
}

void TestLayout::realWindowMaximisedBecomesNormalCoveringTheWorkArea()
{
    CoreFixture f;
    MainFrm main(f.core);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QRect area = main.layout()->workArea();
    QVERIFY(area.isValid());
    main.showMaximized();
    // The maximised state must not last: the window returns to the normal state and takes the work
    // area as its ordinary geometry.
    QTRY_COMPARE(main.windowState(), Qt::WindowNoState);
    QTRY_COMPARE(main.frameGeometry(), area);
    // The controls are laid out for that size.
    QTRY_COMPARE(main.controlFrame->width(), main.centralWidget()->width());
    // The start-up's fillScreen gives the same.
    main.setGeometry(10, 10, 500, 300);
    // Waiting for the smaller size first proves that the window has left the work area, so the
    // comparison after fillScreen cannot pass on the old geometry. A width of 500 is above the
    // minimum of 486 and does not snap.
    QTRY_COMPARE(main.width(), 500);
    f.core.ui.fillScreen();
    QTRY_COMPARE(main.frameGeometry(), area);
}

void TestLayout::realWindowHeldWithinTheScreenWhenMoved()
{
    CoreFixture f;
    MainFrm main(f.core);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QRect area = main.layout()->workArea();
    // Just above the minimum of 486 by 283 pixels, so only the holding rule acts on the moves that
    // follow.
    main.resize(500, 300);
    main.move(-40, -20);
    QTRY_COMPARE(main.frameGeometry().topLeft(), area.topLeft());
    main.move(area.right() - 100, area.bottom() - 100);
    QTRY_COMPARE(main.frameGeometry().bottomRight(), area.bottomRight());
}

void TestLayout::captionsAndListRowsWholeAtEverySize_data()
{
    QTest::addColumn<QSize>("asked"); // the client size asked for; the window snaps to its minimum
    QTest::newRow("minimum") << QSize(200, 100);
    QTest::newRow("between") << QSize(560, 360);
    QTest::newRow("as large as the screen") << QSize(4000, 4000);
}

void TestLayout::captionsAndListRowsWholeAtEverySize()
{
    QFETCH(QSize, asked);
    CoreFixture f;
    MainFrm main(f.core);
    for (const char *folder : { "/", "  home", "    music", "      albums" })
        main.folderList->addItem(QString::fromLatin1(folder));
    // The file list is a plain view, so its rows go in through its model. Both lists need at least
    // one row for the row height measured at the end.
    qobject_cast<QStringListModel *>(main.fileList->model())
        ->setStringList({ "one.mp3", "two.mp3", "three.mp3" });
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    if (asked.width() > 1000)
        f.core.ui.fillScreen();
    else
        main.resize(asked);
    // Nothing may be measured until the layout has caught up with the window; the last button's
    // right edge, 8 pixels inside the frame, shows that it has.
    QTRY_VERIFY(
        main.width() >= 486 && main.moveButtons[5]->geometry().right() == main.controlFrame->width() - 8 - 1);
    QTRY_COMPARE(main.songInfoFrame->geometry().bottom(), main.centralWidget()->height() - 1);
    // Only the minimum row comes here: 735 twips / 15 = 49 pixels, the narrowest a caption has to
    // fit.
    if (asked.width() < 300)
        QCOMPARE(main.moveButtons[0]->width(), 49);

    for (QPushButton *button : main.moveButtons) {
        // The caption as drawn: its lines in its font, all of its words.
        const auto *fitting = dynamic_cast<FittingButton *>(button);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // A button that is not a FittingButton is judged as one line in its own font.
        const FittingButton::Fit drawn
            = fitting ? fitting->currentFit() : FittingButton::Fit { button->font(), { button->text() } };
        // Joining the lines with spaces must give back the full caption, so a fit that drops or
        // shortens a word fails even if the rest has room.
        QCOMPARE(drawn.lines.join(QLatin1Char(' ')), button->text());
        const QFontMetrics metrics(drawn.font);
        const QString why = QStringLiteral("%1 in %2x%3 at %4 pt: %5")
                                .arg(button->text())
                                .arg(room.width())
                                .arg(room.height())
                                .arg(drawn.font.pointSizeF())
                                .arg(drawn.lines.join(QLatin1String(" | ")));
        for (const QString &line : drawn.lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= room.width(), qPrintable(why));
        QVERIFY2(int(drawn.lines.size()) * metrics.height() <= room.height(), qPrintable(why));
        QVERIFY2(drawn.font.pointSizeF() >= 5, qPrintable(why));
        // On the screen: no letter crosses the edges of the caption's room, where a caption
        // too wide for its button is cut.
        const QImage image = button->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // Takes a column in the button's logical pixels and scales it by the device pixel ratio,
        // since the grabbed image is in device pixels. A lightness below 96 of 255 counts as ink.
        const auto darkIn = [&](int x) {
            for (int y = room.top(); y <= room.bottom(); ++y)
                if (image.pixelColor(int(x * ratio), int(y * ratio)).lightness() < 96)
                    return true;
            return false;
        };
        QVERIFY2(!darkIn(room.left()) && !darkIn(room.right()), qPrintable(why));
    }

    // The folder and file lists show whole rows, no row cut through at their bottom.
    for (QListView *list : { static_cast<QListView *>(main.folderList), main.fileList }) {
        const int row = list->sizeHintForRow(0);
        const int inside = list->viewport()->height();
        // Must come before the remainder below: a list with no row to measure gives no positive
        // height, and a zero would be divided by.
        QVERIFY(row > 0);
        // The viewport must be a whole multiple of the row height and hold at least one row: with
        // rows of 20 pixels, 60 passes and 70 fails.
        QVERIFY2(inside >= row && inside % row == 0,
            qPrintable(QStringLiteral("%1 px for rows of %2").arg(inside).arg(row)));
    }
}

TARN_TEST_MAIN(TestLayout)
#include "tst_layout.moc"
