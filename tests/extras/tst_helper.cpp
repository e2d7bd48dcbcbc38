#include "support/TestMain.h"

#include "extras/HelpPages.h"
#include "extras/Helper.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>

class TestHelper : public QObject
{
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void opensOnFirstPage();
    void buttonsShowExactlyOnePage_data();
    void buttonsShowExactlyOnePage();
    void textIsReadOnlyButCopies();
};

void TestHelper::pages_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("text");
    // The row's name is test data too: pages() compares it with the caption of the button at the
    // same index, so renaming a row breaks the test. The text must match to the last tab and line
    // end, so a change of wording has to be made here and in HelpPages together.
    QTest::newRow("Menu Explanations - Part 1")
        << 0
        << QByteArray("List\r\n"
                      "-New\t\t\t\t-\tCreate a new list\r\n"
                      "-Load\t\t\t\t-\tLoad a list\r\n"
                      "-Save\t\t\t\t-\tSave the list (or save as)\r\n"
                      "-Clear\t\t\t\t-\tClear the list\r\n"
                      "-Search\t\t\t\t-\tSearch the list\r\n"
                      "-Select All\t\t\t\t-\tSelect all songs in the list\r\n"
                      "-Deselect all\t\t\t-\tDeselect all songs in the list\r\n"
                      "-Remove selected songs\t\t-\tRemove the selected songs from the list\r\n"
                      "\r\n"
                      "Directory\r\n"
                      "-Add selected files\t\t\t-\tAdd selected files to the list\r\n"
                      "-Add all files in directory\t\t-\tAdd all files in directory to the list\r\n"
                      "-Add selected files to ban list\t\t-\tAdd selected files in directory to ban list\r\n"
                      "-Select all files\t\t\t-\tSelect all files in directory\r\n"
                      "-Deselect all files\t\t\t-\tDeselect all files in the directory\r\n"
                      "-Search computer for media\t\t-\tSearch hard drives for playable media\r\n"
                      "\r\n"
                      "Songs\r\n"
                      "-Next\t\t\t\t-\tGo to the next song\r\n"
                      "-Previous\t\t\t\t-\tGo to the previous song\r\n"
                      "-Sort alphabetically\t\t\t-\tAlphabetise the songs in the list\r\n"
                      "-Randomise\t\t\t-\tRandomise the order of the songs in the list\r\n"
                      "-Check for duplicates\t\t-\tCheck for songs of the same name in the list\r\n"
                      "-Check length\t\t\t-\tCheck the length of each song, if it is less tahn 10 seconds, "
                      "remove it\r\n"
                      "-Create Copy File\t\t\t-\tCreate a file to copy all MP3s in the list to a specific "
                      "directory\r\n");
    QTest::newRow("Menu Explanations - Part 2")
        << 1
        << QByteArray(
               "Play Mode\r\n"
               "-Repeat All\t\t\t-\tPlay through the list repeatedly\r\n"
               "-Repeat One\t\t\t-\tRepeat the same song over and over\r\n"
               "-Once Through\t\t\t-\tPlay through each song once then stop st the end of the list\r\n"
               "-Random Play\t\t\t-\tPlay through the songs in a random order\r\n"
               "-Introduction\t\t\t-\tPlay only the first 10 seconds of the song then move onto the next\r\n"
               "\r\n"
               "RollUp\t\t\t\t-\tMain window is made smaller\r\n"
               "Unroll\t\t\t\t-\tMain window is at its biggest size\r\n"
               "\r\n"
               "Help\r\n"
               "-About\t\t\t\t-\tAbout box\r\n"
               "-Help\t\t\t\t-\tThis help screen\r\n"
               "-Check For Update\t\t\t-\tCheck my internet site for an update\r\n"
               "-Automatically Check For Update\t-\tAutomatilly check for update at program startup\r\n"
               "\r\n"
               "Misc\r\n"
               "-Default Play State\t\t\t-\tSet the state the player will automatically be in at startup\r\n"
               "--Play From Current Position\t\t-\tPlay the song from the same position it was stopped in\r\n"
               "--Play From Start\t\t\t-\tPlay the song from the start\r\n"
               "--Stop\t\t\t\t-\tStop the song\r\n"
               "-Ban List Controls\t\t\t-\tTo control the ban list\r\n"
               "-Light Show\t\t\t-\tFunkify!\r\n"
               "\r\n"
               "Exit\t\t\t\t-\tEnd the program\r\n");
    QTest::newRow("Other")
        << 2
        << QByteArray("*****System tray*****\r\n"
                      "\r\n"
                      "Popup Menu (Right Click) :-\r\n"
                      "-Restore\t\t\t\t-\tBring the program window back\r\n"
                      "-Open List\t\t\t-\tOpen a differnet play list\r\n"
                      "-Play\t\t\t\t-\tPlay the current song\r\n"
                      "-Pause\t\t\t\t-\tPause the current song\r\n"
                      "-Stop\t\t\t\t-\tStop the current song\r\n"
                      "-Next Song\t\t\t-\tGoto the next song\r\n"
                      "-Previous Song\t\t\t-\tGoto the previous song\r\n"
                      "-Exit\t\t\t\t-\tExit the program\r\n"
                      "\r\n"
                      "Double Left Click\t\t\t-\tRestore can also be achieved by double click)\r\n"
                      "\r\n"
                      "*****Command Line Arguments*****\r\n"
                      "\r\n"
                      "tarn-player -Min\t\t\t-\tStart the program minimised to the system tray\r\n"
                      "\r\n"
                      "*****Form buttons*****\r\n"
                      "\r\n"
                      "Minimise\t\t\t\t-\tThe program window will be minimised to the taskbar\r\n"
                      "Maximise\t\t\t\t-\tThe program window will be maxamised\r\n"
                      "Cross\t\t\t\t-\tThe program window will be minimised to the system tray\r\n"
                      "\r\n"
                      "\t\t(To exit the program use the 'Exit' button on the menu bar or\r\n"
                      "\t\t\t\tthe 'Exit' button in the popup system tray menu)\r\n");
}

void TestHelper::pages()
{
    QFETCH(int, index);
    QFETCH(QByteArray, text);
    QCOMPARE(HelpPages::page(index).toLatin1(), text);
    // The window shows that text, line for line.
    Helper w;
    QCOMPARE(
        w.pageTexts[index]->toPlainText(), QString::fromLatin1(text).replace(QLatin1String("\r\n"), "\n"));
    QCOMPARE(w.pageButtons[index]->text(), QString::fromLatin1(QTest::currentDataTag()));
}

void TestHelper::opensOnFirstPage()
{
    auto *w = new Helper;
    w->show();
    QCOMPARE(w->windowTitle(), QStringLiteral("Help"));
    QVERIFY(w->pageButtons[0]->isChecked());
    QCOMPARE(w->pageTexts[0]->isVisible(), true);
    QCOMPARE(w->pageTexts[1]->isVisible(), false);
    QCOMPARE(w->pageTexts[2]->isVisible(), false);
    QTest::mouseClick(w->pageButtons[2], Qt::LeftButton);
    // "Close" destroys it, so the next one opens on page 1 again.
    QPointer<Helper> gone(w);
    QTest::mouseClick(w->closeButton, Qt::LeftButton);
    QTRY_VERIFY(!gone);
    Helper again;
    again.show();
    QVERIFY(again.pageButtons[0]->isChecked() && again.pageTexts[0]->isVisible()
        && !again.pageTexts[2]->isVisible());
}

void TestHelper::buttonsShowExactlyOnePage_data()
{
    // Buttons pressed in turn, and the index of the page that must be left showing after the last
    // press.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("shown");
    QTest::newRow("Other, then Part 2") << QList<int> { 2, 1 } << 1;
    QTest::newRow("Other") << QList<int> { 2 } << 2;
    // Page 0 shows at the start, is hidden by the click on 1, and must come back with the last
    // click.
    QTest::newRow("back to Part 1") << QList<int> { 1, 2, 0 } << 0;
    // A button that simply toggled would be unchecked by the second click; here it must stay
    // checked with its page in view.
    QTest::newRow("the pressed one again") << QList<int> { 1, 1 } << 1;
}

void TestHelper::buttonsShowExactlyOnePage()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, shown);
    Helper w;
    w.show();
    for (int i : clicks)
        QTest::mouseClick(w.pageButtons[i], Qt::LeftButton);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(w.pageButtons[i]->isChecked(), i == shown);
        QCOMPARE(w.pageTexts[i]->isVisible(), i == shown);
    }
}

void TestHelper::textIsReadOnlyButCopies()
{
    Helper w;
    w.show();
    QPlainTextEdit *page = w.pageTexts[0];
    QVERIFY(page->isReadOnly());
    page->setFocus();
    QTest::keyClicks(page, QStringLiteral("typed"));
    QVERIFY(!page->toPlainText().contains(QLatin1String("typed")));
    page->selectAll();
    page->copy();
    QCOMPARE(QApplication::clipboard()->text().left(9), QStringLiteral("List\n-New"));
}

TARN_TEST_MAIN(TestHelper)
#include "tst_helper.moc"
