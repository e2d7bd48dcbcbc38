/*
 * Checks how the program goes to the notification area and comes back. The TrayRules functions for
 * the tooltip, the popup's items and the mouse are first tested as plain input and output. The
 * rest drives a real MainFrm and its Tray through goToTray, the popup's actions and mouse events,
 * and compares state.inTray with what is visible. Whether there is a notification area is answered
 * by a replaceable function, so both cases run on any desktop.
 */
#include "support/CoreFixture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "playback/Transport.h"
#include "playlist/ListCommands.h"
#include "playlist/Playlist.h"
#include "window/BanFrm.h"
#include "window/MainFrm.h"
#include "window/MainLayout.h"
#include "window/Opener.h"
#include "window/Searcher.h"
#include "window/Tray.h"

#include <QListWidget>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace {
void writeLines(const QString &path, const QStringList &lines)
{
    // Each line ends in CR LF, the last one included, and the text is stored as UTF-8.
    writeBytes(path, (lines.join("\r\n") + "\r\n").toUtf8());
}
} // namespace

using TrayRules::Mouse;
using TrayRules::PopupItems;

// Lets the enum travel through QTest's columns and QFETCH. The macro specialises a Qt template, so
// it has to stand outside every namespace.
Q_DECLARE_METATYPE(Mouse)
Q_DECLARE_METATYPE(TrayRules::Command)

class TestTray : public QObject
{
    Q_OBJECT
private slots:
    // QTest finds a table by name, the test's own name plus "_data", so the two must be renamed
    // together.
    void tooltip_data();
    void tooltip();
    void popupItems_data();
    void popupItems();
    void mouse_data();
    void mouse();
    void popupCaptions();
    void trayHidesItsWindowsAndRestoreBringsBackWhatWasOpen_data();
    void trayHidesItsWindowsAndRestoreBringsBackWhatWasOpen();
    void popupTransportCommandsAndTheirItems_data();
    void popupTransportCommandsAndTheirItems();
    void openListFromThePopupStaysInTheTray();
    void withoutNotificationAreaTheWindowIsMinimised();
    void restoreHookBringsBackAMinimisedWindow();
};

void TestTray::tooltip_data()
{
    QTest::addColumn<QString>("songLine");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("number 12 and a short name") << "12. Short Song"
                                                << "Tarn Audio Player - Short Song";
    // The fixed part "Tarn Audio Player - " takes 20 characters, leaving 43 of the 63 for the
    // name. The change of letter makes the cut visible: 30 a's and then 13 b's remain.
    const QString sixty = QString(30, 'a') + QString(30, 'b');
    QTest::newRow("60 characters: cut to 63 in all")
        << "7. " + sixty << "Tarn Audio Player - " + sixty.left(43);
    QTest::newRow("43 characters: exactly 63")
        << "1. " + QString(43, 'x') << "Tarn Audio Player - " + QString(43, 'x');
    // The number ends at the first dot; later dots belong to the name.
    QTest::newRow("dots in the name") << "3. Mr. Blue Sky"
                                      << "Tarn Audio Player - Mr. Blue Sky";
    QTest::newRow("empty line") << ""
                                << "Tarn Audio Player";
    QTest::newRow("no dot") << "no number here"
                            << "Tarn Audio Player";
    // Without the blank after the dot there is no name, and the bare program name is shown. With
    // the blank, as in the next row, the dash stays and the name is empty.
    QTest::newRow("dot at the end") << "12."
                                    << "Tarn Audio Player";
    QTest::newRow("nothing after the blank") << "12. "
                                             << "Tarn Audio Player - ";
}

void TestTray::tooltip()
{
    QFETCH(QString, songLine);
    QFETCH(QString, tooltip);
    const QString tip = TrayRules::tooltipText(songLine);
    QCOMPARE(tip, tooltip);
    // Checked on the result itself, so the limit holds for a new row even if its expected text is
    // too long.
    QVERIFY(tip.size() <= 63);
}

void TestTray::popupItems_data()
{
    // The numbers are the transport's button indexes: 0 rewind, 1 Play, 2 Pause, 3 Stop.
    QTest::addColumn<int>("pressed"); // the transport button pressed, -1 none
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("stop");
    QTest::newRow("Play") << 1 << false << true << true;
    QTest::newRow("Pause") << 2 << true << false << true;
    // Stop hides two items, itself and Pause, whereas with no button pressed Pause is still
    // offered.
    QTest::newRow("Stop") << 3 << true << false << false;
    QTest::newRow("none") << -1 << true << true << false;
    QTest::newRow("rewind held") << 0 << true << true << false;
}

void TestTray::popupItems()
{
    QFETCH(int, pressed);
    QFETCH(bool, play);
    QFETCH(bool, pause);
    QFETCH(bool, stop);
    // For 0 and -1 all three flags are false, so a held rewind gives the same items as no button
    // at all.
    const PopupItems items = TrayRules::updatePopupChecks(pressed == 1, pressed == 2, pressed == 3);
    QCOMPARE(items, (PopupItems { play, pause, stop }));

    // The menu's items follow the real transport buttons.
    CoreFixture f;
    MainFrm main(f.core);
    f.core.transport->pressButton(pressed);
    // Called directly, so the test need not wait for the timer that otherwise brings the items up
    // to date.
    main.tray()->updatePopupChecks();
    QCOMPARE(main.tray()->mnuPop[Tray::Play]->isVisible(), play);
    QCOMPARE(main.tray()->mnuPop[Tray::Pause]->isVisible(), pause);
    QCOMPARE(main.tray()->mnuPop[Tray::Stop]->isVisible(), stop);
}

void TestTray::mouse_data()
{
    QTest::addColumn<Mouse>("mouse");
    QTest::addColumn<TrayRules::Command>("command");
    QTest::newRow("left double click") << Mouse::LeftDoubleClick << TrayRules::Command::Restore;
    // The popup belongs to the release alone; if the press asked for it too, one click would ask
    // twice.
    QTest::newRow("right button up") << Mouse::RightUp << TrayRules::Command::Popup;
    QTest::newRow("right button down") << Mouse::RightDown << TrayRules::Command::Nothing;
    QTest::newRow("single left click, down") << Mouse::LeftDown << TrayRules::Command::Nothing;
    QTest::newRow("single left click, up") << Mouse::LeftUp << TrayRules::Command::Nothing;
    QTest::newRow("move") << Mouse::Move << TrayRules::Command::Nothing;
    QTest::newRow("middle button") << Mouse::MiddleDown << TrayRules::Command::Nothing;
    // A plain activation restores at once, unlike the single left click above.
    QTest::newRow("host without double clicks") << Mouse::Activate << TrayRules::Command::Restore;
}

void TestTray::mouse()
{
    QFETCH(Mouse, mouse);
    QFETCH(TrayRules::Command, command);
    QCOMPARE(TrayRules::mouseCommand(mouse), command);
}

void TestTray::popupCaptions()
{
    CoreFixture f;
    MainFrm main(f.core);
    QStringList captions;
    // Separators take up places in mnuPop as well. Tray::Play and the other indexes point into
    // this same sequence, so a new entry shifts those after it.
    for (QAction *a : main.tray()->mnuPop)
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(captions,
        QStringList({ "&Restore", "-", "Open List", "-", "&Play", "P&ause", "&Stop", "-", "&Next Song",
            "Pre&vious Song", "-", "E&xit" }));
}

// A main window offscreen whose tray takes the notification area for present.
struct TrayRig
{
    // The order of these members matters: the window needs the core, and the reference needs the
    // window. Destruction runs the other way, window before core.
    CoreFixture f;
    MainFrm main { f.core };
    Tray &tray = *main.tray();
    TrayRig()
    {
        // Set before anything calls goToTray, which would otherwise depend on the desktop the test
        // runs on.
        tray.available = [] { return true; };
        main.show();
    }
};

void TestTray::trayHidesItsWindowsAndRestoreBringsBackWhatWasOpen_data()
{
    QTest::addColumn<bool>("othersOpen");
    QTest::newRow("ban list and Find windows open") << true;
    QTest::newRow("ban list and Find windows closed") << false;
}

void TestTray::trayHidesItsWindowsAndRestoreBringsBackWhatWasOpen()
{
    QFETCH(bool, othersOpen);
    TrayRig r;
    QVERIFY(QTest::qWaitForWindowExposed(&r.main));
    r.main.showBanList();
    // A QPointer turns null if its window is deleted, so it can be kept across the hiding and
    // restoring below.
    QPointer<BanFrm> ban = r.main.banFrm();
    QVERIFY(ban && ban->isVisible());
    QPointer<Searcher> find = Searcher::open(r.f.core, &r.main);
    // Both windows exist in either row, and here they are only hidden. Restore therefore has to
    // tell a window that was open from one that merely exists.
    if (!othersOpen) {
        ban->hide();
        find->hide();
    }
    r.f.core.ui.showOpener(true);
    Opener *opener = r.main.opener();
    QVERIFY(opener && opener->isVisible());
    // Away from the corner, so that the position checked after the restore cannot be one the
    // window already had.
    r.main.move(200, 100);

    r.tray.goToTray();
    QVERIFY(r.f.core.state.inTray);
    QVERIFY(!r.main.isVisible());
    QVERIFY(!ban->isVisible());
    QVERIFY(!find->isVisible());
    QVERIFY(opener->isVisible()); // the Open window is not the tray's
    QVERIFY(r.tray.icon()->isVisible());

    r.tray.mnuPop[Tray::Restore]->trigger();
    QVERIFY(!r.f.core.state.inTray);
    QVERIFY(!r.tray.icon()->isVisible());
    QVERIFY(r.main.isVisible());
    QCOMPARE(ban->isVisible(), othersOpen);
    QCOMPARE(find->isVisible(), othersOpen);
    QVERIFY(opener->isVisible());
    // Restore places the window at the work area's top left, not back at 200, 100. The move may
    // take effect late, hence the retry.
    QTRY_COMPARE(r.main.frameGeometry().topLeft(), r.main.layout()->workArea().topLeft());

    // A double click restores as well; a single click does nothing.
    r.tray.goToTray();
    // A press and a release on their own leave the program in the tray.
    r.tray.PicHook_MouseDown(Mouse::LeftDown);
    r.tray.PicHook_MouseDown(Mouse::LeftUp);
    QVERIFY(r.f.core.state.inTray);
    r.tray.PicHook_MouseDown(Mouse::LeftDoubleClick);
    QVERIFY(!r.f.core.state.inTray);
    QVERIFY(r.main.isVisible());
}

void TestTray::popupTransportCommandsAndTheirItems_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("pressed");
    QTest::newRow("Pause while playing") << int(Tray::Pause) << 2;
    QTest::newRow("Stop") << int(Tray::Stop) << 3;
    QTest::newRow("Play") << int(Tray::Play) << 1;
}

void TestTray::popupTransportCommandsAndTheirItems()
{
    QFETCH(int, item);
    QFETCH(int, pressed);
    TrayRig r;
    // Playing is the starting point of each row, so the popup opens without its Play item. In the
    // Play row the button is down already and must stay down.
    r.f.core.transport->pressButton(Transport::PlayButton);
    r.tray.goToTray();
    QVERIFY(!r.tray.mnuPop[Tray::Play]->isVisible());
    r.tray.mnuPop[item]->trigger();
    // The transport's own state and the button in the hidden window are both checked, since either
    // could change without the other.
    QVERIFY(r.f.core.transport->pressed(pressed));
    QVERIFY(r.main.POpts[pressed]->isChecked());
    // The items follow once the timer has run.
    QTRY_VERIFY(!r.tray.DoPopCheckTimer.isActive());
    // The rule's own answers are tested in popupItems, so here they serve as the expectation for
    // the real menu.
    const PopupItems expected = TrayRules::updatePopupChecks(pressed == 1, pressed == 2, pressed == 3);
    QCOMPARE(r.tray.mnuPop[Tray::Play]->isVisible(), expected.play);
    QCOMPARE(r.tray.mnuPop[Tray::Pause]->isVisible(), expected.pause);
    QCOMPARE(r.tray.mnuPop[Tray::Stop]->isVisible(), expected.stop);
    QVERIFY(r.f.core.state.inTray);
}

void TestTray::openListFromThePopupStaysInTheTray()
{
    TrayRig r;
    const QString home = r.f.home();
    writeLines(home + "Old.Npl", { "/m/old song.mp3" });
    writeLines(home + "Old.Npi", { "0", "0", "0" });
    // The tooltip expected at the end names this list's second song, and New.Npi begins with 1
    // where Old.Npi has 0. Opening the new list at its first song would therefore fail.
    writeLines(home + "New.Npl", { "/m/first.mp3", "/m/A new song.mp3" });
    writeLines(home + "New.Npi", { "1", "0", "0" });
    // The old list is put in place by hand, without the Open window, so that going to the tray has
    // a song to name.
    r.f.core.state.currentListPath = home + "Old.Npl";
    r.f.core.model.append(QStringList { "/m/old song.mp3" });
    r.f.core.playlist->showCurrentSong();
    r.tray.goToTray();
    QCOMPARE(r.tray.icon()->toolTip(), QStringLiteral("Tarn Audio Player - old song"));

    r.tray.mnuPop[Tray::OpenList]->trigger();
    Opener *o = r.main.opener();
    QVERIFY(o && o->isVisible());
    // The Open window comes up alone; the main window must not return with it.
    QVERIFY(!r.main.isVisible());
    const auto items = o->File1->findItems("New.Npl", Qt::MatchExactly);
    // Checked before first() is called, which needs a list that is not empty.
    QCOMPARE(items.size(), 1);
    o->File1->setCurrentItem(items.first());
    o->openButton->click();
    QVERIFY(!r.main.opener());
    QCOMPARE(r.f.core.state.currentListPath, home + "New.Npl");
    // Opening a list must not count as a restore: the icon stays and its tooltip changes to the
    // new song.
    QVERIFY(r.f.core.state.inTray);
    QVERIFY(!r.main.isVisible());
    QCOMPARE(r.tray.icon()->toolTip(), QStringLiteral("Tarn Audio Player - A new song"));
    QVERIFY(r.f.dialogs.failures().isEmpty());
}

void TestTray::withoutNotificationAreaTheWindowIsMinimised()
{
    TrayRig r;
    // Replaces the rig's answer, so goToTray finds no place for an icon.
    r.tray.available = [] { return false; };
    QVERIFY(QTest::qWaitForWindowExposed(&r.main));
    r.tray.goToTray();
    // The state must not claim the tray here, as there would be no icon to come back from.
    QVERIFY(!r.f.core.state.inTray);
    QVERIFY(!r.tray.icon()->isVisible());
    QTRY_VERIFY(r.main.isMinimized());
    // Qt counts a minimised window as visible, which tells this case from the hidden window of the
    // tray.
    QVERIFY(r.main.isVisible());
}

void TestTray::restoreHookBringsBackAMinimisedWindow()
{
    TrayRig r;
    QVERIFY(QTest::qWaitForWindowExposed(&r.main));
    r.main.showMinimized();
    QTRY_VERIFY(r.main.isMinimized());
    // The same hook serves both ways back: here it undoes a minimise with inTray false, and below
    // it has to leave the tray and clear inTray.
    r.f.core.ui.restoreWindows();
    QTRY_VERIFY(!r.main.isMinimized());
    QVERIFY(r.main.isVisible());
    // From the tray it restores as the popup does.
    r.tray.goToTray();
    r.f.core.ui.restoreWindows();
    QVERIFY(!r.f.core.state.inTray);
    QVERIFY(r.main.isVisible());
}

TARN_TEST_MAIN(TestTray)
#include "tst_tray.moc"
