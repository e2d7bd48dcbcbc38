#include "support/CoreFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "playback/Transport.h"
#include "playlist/Playlist.h"
#include "tools/AddRemove.h"
#include "window/MainFrm.h"
#include "window/Opener.h"
#include "window/Searcher.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

// A menu and one of its items, as the table's rows name them.
using MenuOf = QMenu *MenuItems::*;
using ItemOf = QAction *MenuItems::*;
Q_DECLARE_METATYPE(MenuOf)
Q_DECLARE_METATYPE(ItemOf)

// The keys of the real main window, pressed with the keyboard focus where a user has it, on the
// real player into the fake sink.
class TestMainKeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CoreFixture> f;
    std::unique_ptr<MainFrm> main;
    QStringList m_songs;

    Core &core() { return f->core; }
    Transport &transport() { return *f->core.transport; }

    int pressedButton() const
    {
        for (int i = 0; i < Transport::ButtonCount; ++i)
            if (f->core.transport->pressed(i))
                return i;
        return -1;
    }
    bool playing() const { return f->player.playState() != 0 && f->player.playState() != 6; }

    // Entry row plays, paused or stopped as button says (-1: nothing pressed, the song loaded).
    void startSong(int row, int button)
    {
        core().state.currentSong = qint16(row);
        f->player.setFileName(core().playlist->showCurrentSong());
        transport().pressButton(button);
        if (button == Transport::PlayButton)
            QTRY_VERIFY(playing());
    }
    void select(const QList<int> &rows)
    {
        core().selection.clearSelection();
        for (int row : rows)
            core().selection.select(core().model.index(row), QItemSelectionModel::Select);
    }
    // The main window in front with the keyboard focus on the widget.
    void focusOn(QWidget *w)
    {
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        w->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w);
    }
    // A key pressed and let go with the focus on w. The media keys have no text, which
    // QTest's own look-up lacks for some of them.
    static void pressKey(QWidget *w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (key >= Qt::Key_Back && key <= Qt::Key_LaunchF)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key(key), QString(), modifiers);
        else
            QTest::keyClick(w, Qt::Key(key), modifiers);
    }
    QString failures() const { return f->dialogs.report(); }

private slots:
    void initTestCase()
    {
        const QString tone = MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 3.0);
        QVERIFY(!tone.isEmpty());
        // Songs of distinct names: links to the one tone.
        for (const char *name : { "a", "b", "c", "d", "e" }) {
            const QString song = MediaFixtures::folder() + QStringLiteral("/%1.wav").arg(QLatin1String(name));
            QVERIFY(QFile::exists(song) || QFile::link(tone, song));
            m_songs << song;
        }
    }

    void init()
    {
        f = std::make_unique<CoreFixture>();
        core().state.currentListPath = f->home() + QStringLiteral("Rock.Npl");
        core().model.setPaths(m_songs);
        core().playlist->showListCount();
        main = std::make_unique<MainFrm>(core());
        main->show();
    }
    void cleanup()
    {
        main.reset();
        const QString failed = failures();
        f.reset();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Each menu item that has a key shows it beside its caption, as menus do.
    void menuItemsShowTheirKeys_data()
    {
        QTest::addColumn<MenuOf>("menu");
        QTest::addColumn<ItemOf>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Load") << MenuOf(&MenuItems::listMenu) << ItemOf(&MenuItems::loadList) << "&Load"
                              << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("Search") << MenuOf(&MenuItems::listMenu) << ItemOf(&MenuItems::searchList) << "Sea&rch"
                                << QKeySequence(Qt::CTRL | Qt::Key_F);
        QTest::newRow("Remove Selected Songs")
            << MenuOf(&MenuItems::listMenu) << ItemOf(&MenuItems::removeSelectedSongs)
            << "R&emove Selected Songs" << QKeySequence(Qt::Key_Delete);
        QTest::newRow("Next Song") << MenuOf(&MenuItems::songsMenu) << ItemOf(&MenuItems::nextSong)
                                   << "&Next Song" << QKeySequence(Qt::Key_MediaNext);
        QTest::newRow("Previous Song") << MenuOf(&MenuItems::songsMenu) << ItemOf(&MenuItems::previousSong)
                                       << "&Previous Song" << QKeySequence(Qt::Key_MediaPrevious);
    }
    void menuItemsShowTheirKeys()
    {
        QFETCH(MenuOf, menu);
        QFETCH(ItemOf, item);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, key);
        const QAction *action = main->menus.*item;
        QVERIFY((main->menus.*menu)->actions().contains(action));
        // The caption stays as it was; the key is shown beside it.
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut(), key);
        QVERIFY(!action->shortcut().toString(QKeySequence::NativeText).isEmpty());
    }

    // Delete in the list removes the selected songs as the List menu's item does: its question,
    // then the current song kept with its message.
    void deleteRemovesSelectedSongs_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("left"); // rows of the list before
        QTest::addColumn<int>("curSongAfter");
        QTest::newRow("one row below the current")
            << QList<int> { 3 } << int(Dialogs::Answer::No) << QList<int> { 0, 1, 2, 4 } << 1;
        QTest::newRow("several rows, around the current")
            << QList<int> { 0, 2, 4 } << int(Dialogs::Answer::No) << QList<int> { 1, 3 } << 0;
        QTest::newRow("the current among them: kept")
            << QList<int> { 0, 1, 3 } << int(Dialogs::Answer::No) << QList<int> { 1, 2, 4 } << 0;
        QTest::newRow("banned as well")
            << QList<int> { 2 } << int(Dialogs::Answer::Yes) << QList<int> { 0, 1, 3, 4 } << 1;
        QTest::newRow("Cancel removes nothing")
            << QList<int> { 2, 3 } << int(Dialogs::Answer::Cancel) << QList<int> { 0, 1, 2, 3, 4 } << 1;
    }
    void deleteRemovesSelectedSongs()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, answer);
        QFETCH(QList<int>, left);
        QFETCH(int, curSongAfter);
        core().state.banFilePath = f->home() + QStringLiteral("Banned.Ini");
        startSong(1, Transport::PlayButton);
        select(selected);
        f->dialogs.expect(QLatin1String(AddRemove::AddToBanQuestion), {}, Dialogs::Buttons::YesNoCancel,
            Dialogs::Answer(answer));
        if (answer != int(Dialogs::Answer::Cancel) && selected.contains(1))
            f->dialogs.expect(QLatin1String(AddRemove::CannotRemoveMessage));
        focusOn(main->playlistView);

        QTest::keyClick(main->playlistView, Qt::Key_Delete);

        QStringList expected;
        for (int row : left)
            expected << m_songs[row];
        QCOMPARE(core().model.paths(), expected);
        QCOMPARE(int(core().state.currentSong), curSongAfter);
        QCOMPARE(core().model.path(curSongAfter), m_songs[1]);
        QCOMPARE(f->player.fileName(), m_songs[1]);
        QVERIFY(playing());
        QStringList banned;
        if (answer == int(Dialogs::Answer::Yes))
            for (int row : selected)
                if (row != 1)
                    banned << m_songs[row];
        QCOMPARE(core().state.bannedSongs, banned);
    }

    // Space plays or pauses as the Play and Pause buttons do; the media keys do what the
    // desktop's media controls do.
    void playingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("before"); // the button pressed
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("songAfter"); // from song 1, with song 3 the one played before it
        QTest::addColumn<bool>("plays");
        const int play = Transport::PlayButton, pause = Transport::PauseButton, stop = Transport::StopButton;
        QTest::newRow("Space while playing") << int(Qt::Key_Space) << play << pause << 1 << false;
        QTest::newRow("Space while paused") << int(Qt::Key_Space) << pause << play << 1 << true;
        QTest::newRow("Space while stopped") << int(Qt::Key_Space) << stop << play << 1 << true;
        QTest::newRow("Space with nothing pressed") << int(Qt::Key_Space) << -1 << play << 1 << true;
        QTest::newRow("media Play") << int(Qt::Key_MediaPlay) << pause << play << 1 << true;
        QTest::newRow("media Play while playing") << int(Qt::Key_MediaPlay) << play << play << 1 << true;
        QTest::newRow("media Pause") << int(Qt::Key_MediaPause) << play << pause << 1 << false;
        QTest::newRow("media Play/Pause while playing")
            << int(Qt::Key_MediaTogglePlayPause) << play << pause << 1 << false;
        QTest::newRow("media Play/Pause while stopped")
            << int(Qt::Key_MediaTogglePlayPause) << stop << play << 1 << true;
        QTest::newRow("media Stop") << int(Qt::Key_MediaStop) << play << stop << 1 << false;
        QTest::newRow("media Next") << int(Qt::Key_MediaNext) << play << play << 2 << true;
        QTest::newRow("media Next while paused") << int(Qt::Key_MediaNext) << pause << pause << 2 << false;
        QTest::newRow("media Previous") << int(Qt::Key_MediaPrevious) << play << play << 3 << true;
    }
    void playingKeys()
    {
        QFETCH(int, key);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(int, songAfter);
        QFETCH(bool, plays);
        core().state.songHistory[0] = 3;
        startSong(1, before);
        if (before == Transport::PauseButton || before == -1)
            f->player.pause();
        select({ 0 });
        focusOn(main->playlistView);

        pressKey(main->playlistView, key);

        QCOMPARE(pressedButton(), after);
        // The window's buttons show what the program holds.
        for (int i = 0; i < Transport::ButtonCount; ++i)
            QCOMPARE(main->transportButtons[size_t(i)]->isChecked(), i == after);
        QCOMPARE(int(core().state.currentSong), songAfter);
        QCOMPARE(f->player.fileName(), m_songs[songAfter]);
        if (plays)
            QTRY_VERIFY(playing());
        else
            QVERIFY(!playing());
        if (after == Transport::StopButton)
            QCOMPARE(f->player.currentPosition(), 0.0);
        // The user's selection is left alone.
        QCOMPARE(core().playlist->selectedRows(), QList<int>({ 0 }));
    }

    // Ctrl+F opens the Find window and Ctrl+O the Load window, as their menu items do.
    void windowKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("mainHidden");
        QTest::newRow("Ctrl+F: Find") << int(Qt::Key_F) << "Find" << false;
        QTest::newRow("Ctrl+O: Load") << int(Qt::Key_O) << "" << true;
    }
    void windowKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, title);
        QFETCH(bool, mainHidden);
        focusOn(main->playlistView);
        main->move(150, 110);

        pressKey(main->playlistView, key, Qt::ControlModifier);

        QWidget *window = key == Qt::Key_F ? static_cast<QWidget *>(main->findChild<Searcher *>())
                                           : static_cast<QWidget *>(main->opener());
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        if (!title.isEmpty())
            QCOMPARE(window->windowTitle(), title);
        QCOMPARE(main->isHidden(), mainHidden);
        // As every List item, the key records where the window stands.
        QCOMPARE(int(core().state.windowLeft), main->x());
        QCOMPARE(int(core().state.windowTop), main->y());
    }

    // A text box with the focus takes the keys; none of them acts meanwhile. The window's own
    // boxes are read-only; an editable one stands for any the window may hold.
    void textBoxTakesTheKeys_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("textAfter"); // of the editable box, "ab" with the cursor at its end
        QTest::newRow("Space typed") << true << int(Qt::Key_Space) << 0 << "ab ";
        QTest::newRow("Delete at the end deletes nothing") << true << int(Qt::Key_Delete) << 0 << "ab";
        QTest::newRow("Ctrl+F") << true << int(Qt::Key_F) << int(Qt::ControlModifier) << "ab";
        QTest::newRow("media Next") << true << int(Qt::Key_MediaNext) << 0 << "ab";
        QTest::newRow("read-only song line: Space") << false << int(Qt::Key_Space) << 0 << "";
        QTest::newRow("read-only song line: Delete") << false << int(Qt::Key_Delete) << 0 << "";
        QTest::newRow("read-only song line: the keypad's Delete")
            << false << int(Qt::Key_Delete) << int(Qt::KeypadModifier) << "";
        QTest::newRow("read-only song line: Ctrl+O")
            << false << int(Qt::Key_O) << int(Qt::ControlModifier) << "";
    }
    void textBoxTakesTheKeys()
    {
        QFETCH(bool, editable);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, textAfter);
        startSong(1, Transport::PlayButton);
        select({ 2 });
        QLineEdit *box = main->songLine;
        if (editable) {
            box = new QLineEdit(QStringLiteral("ab"), main->songInfoFrame);
            box->show();
        }
        focusOn(box);
        box->end(false);
        const QString lineBefore = main->songLine->text();

        pressKey(box, key, Qt::KeyboardModifiers(modifiers));

        if (editable)
            QCOMPARE(box->text(), textAfter);
        QCOMPARE(main->songLine->text(), lineBefore);
        QCOMPARE(pressedButton(), int(Transport::PlayButton));
        QVERIFY(playing());
        QCOMPARE(core().model.paths(), m_songs);
        QCOMPARE(int(core().state.currentSong), 1);
        QVERIFY(!main->findChild<Searcher *>());
        QVERIFY(!main->opener());
        QVERIFY(main->isVisible());
    }

    // The Find window, a window of its own, keeps the keys typed in it: its search box takes
    // Space, and no key of the main window acts there.
    void findWindowKeepsItsKeys()
    {
        startSong(1, Transport::PlayButton);
        select({ 2 });
        focusOn(main->playlistView);
        pressKey(main->playlistView, Qt::Key_F, Qt::ControlModifier);
        auto *find = main->findChild<Searcher *>();
        QVERIFY(find);
        find->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(find));
        find->searchBox->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(find->searchBox));

        for (const char *letter : { "a", " ", "b" })
            pressKey(find->searchBox, letter[0] == ' ' ? Qt::Key_Space : Qt::Key_A + (letter[0] - 'a'));
        pressKey(find->searchBox, Qt::Key_O, Qt::ControlModifier);
        pressKey(find->searchBox, Qt::Key_MediaNext);
        pressKey(find->searchBox, Qt::Key_Home);
        pressKey(find->searchBox, Qt::Key_Delete);

        QCOMPARE(find->searchBox->text(), QStringLiteral(" b"));
        QCOMPARE(pressedButton(), int(Transport::PlayButton));
        QCOMPARE(int(core().state.currentSong), 1);
        QCOMPARE(core().model.paths(), m_songs);
        QVERIFY(!main->opener());
    }

    // While a long command has put the window's controls away, the keys of what cannot be
    // reached do nothing.
    void keysRestWhileControlsAreAway()
    {
        startSong(1, Transport::PlayButton);
        select({ 2 });
        focusOn(main->playlistView);
        core().ui.showFrames(false);
        // The keys go where the focus has gone, or to the window.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : main.get();
        QTest::keyClick(focus, Qt::Key_Delete);
        QTest::keyClick(focus, Qt::Key_Space);
        pressKey(focus, Qt::Key_MediaNext);
        QCOMPARE(core().model.paths(), m_songs);
        QCOMPARE(pressedButton(), int(Transport::PlayButton));
        QCOMPARE(int(core().state.currentSong), 1);
        // Back again, they act.
        core().ui.showFrames(true);
        focusOn(main->playlistView);
        QTest::keyClick(main->playlistView, Qt::Key_Space);
        QCOMPARE(pressedButton(), int(Transport::PauseButton));
    }
};

TARN_TEST_MAIN(TestMainKeys)
#include "tst_mainkeys.moc"
