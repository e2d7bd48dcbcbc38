/*
 * Builds the real main window over a list of 100 links to one tone file, changes the song or the
 * list, and checks which row is bold and where the view stands. The links are made once for the
 * whole run, while init gives each table row its own core, list and window. Most tests start from
 * play(), act through menus, keys, mouse or scroll bar, then read the model, the core's state, the
 * player and the bar. Time comes from the fixture's clock, so nobody waits out the five seconds.
 */
#include "support/CoreFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "playlist/Playlist.h"
#include "tools/AddRemove.h"
#include "tools/FindInList.h"
#include "window/MainFrm.h"
#include "window/RecentUse.h"

#include <QAction>
#include <QFont>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

// The song that plays marked in the real main window's list (drawn in bold), and the list
// brought to it on a change of song unless the user has just used the list.
class TestPlayingMark : public QObject
{
    Q_OBJECT

private:
    static constexpr int SongCount = 100;
    // The window is built on this fixture's core, so the fixture must outlive it. Declared first,
    // it is also destroyed last if cleanup has not already reset both.
    std::unique_ptr<CoreFixture> f;
    std::unique_ptr<MainFrm> main;
    QStringList m_songs; // named in falling order, so that a sort turns the list round

    Core &core() { return f->core; }
    QListView *view() const { return main->playlistView; }

    // The rows drawn in bold, and those the model calls the one that plays.
    QList<int> boldRows() const
    {
        // A row without a font counts as not bold. The -2 returned on a disagreement matches no
        // real row, so the caller's comparison fails.
        QList<int> rows;
        for (int r = 0; r < f->core.model.count(); ++r) {
            const QModelIndex i = f->core.model.index(r);
            const QVariant font = i.data(Qt::FontRole);
            const bool bold = font.isValid() && font.value<QFont>().bold();
            if (bold != i.data(PlaylistModel::PlayingRole).toBool())
                return { -2 }; // the two must agree
            if (bold)
                rows << r;
        }
        return rows;
    }
    void play(int row)
    {
        // The row is set before showCurrentSong, whose returned file name goes to the player. This
        // makes a song current without pressing a transport button or going through the menus
        // under test.
        core().state.currentSong = qint16(row);
        f->player.setFileName(core().playlist->showCurrentSong());
    }
    // Whole from top to bottom in the view.
    bool inSight(int row) const
    {
        // Both rectangles are in viewport coordinates, and QRect's bottom is the last pixel row
        // inside, hence <=. Left and right are not compared, so an entry wider than the view can
        // still be in sight.
        const QRect place = view()->visualRect(f->core.model.index(row));
        const QRect sight = view()->viewport()->rect();
        return place.isValid() && place.top() >= sight.top() && place.bottom() <= sight.bottom();
    }
    QString failures() const { return f->dialogs.report(); }

private slots:
    void initTestCase()
    {
        const QString tone = MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 3.0);
        QVERIFY(!tone.isEmpty());
        // Counting down puts "song 099" at index 0 and "song 000" at index 99; in general index n
        // holds number 99 - n.
        for (int i = SongCount - 1; i >= 0; --i) {
            const QString song
                = MediaFixtures::folder() + QStringLiteral("/song %1.wav").arg(i, 3, 10, QLatin1Char('0'));
            // QFile::link fails when the name is already taken, so a link that is already in the
            // folder is used as it is.
            QVERIFY(QFile::exists(song) || QFile::link(tone, song));
            m_songs << song;
        }
    }

    void init()
    {
        f = std::make_unique<CoreFixture>();
        // The path and the songs are in place before the window is built, so it comes up on the
        // full list.
        core().state.currentListPath = f->home() + QStringLiteral("Rock.Npl");
        core().model.setPaths(m_songs);
        core().playlist->showListCount();
        main = std::make_unique<MainFrm>(core());
        main->show();
        // Row positions mean something only once the window is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QVERIFY(!inSight(40)); // the list is longer than the view
    }
    void cleanup()
    {
        // The window goes before the core it refers to. The report is read while the fixture still
        // exists, and the check comes last because a failing QVERIFY2 returns at once and would
        // skip f.reset().
        main.reset();
        const QString failed = failures();
        f.reset();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The bold row is the one that plays, through every way the song or its place changes; a
    // change of song tells the view of the two rows alone.
    void markFollowsTheSong_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("boldRow");
        QTest::addColumn<int>("song"); // of m_songs, from song 5 at row 5
        // An empty list is a real expectation, that no row's font was reported as changed, whereas
        // {-1} skips the check.
        QTest::addColumn<QList<int>>("told"); // rows told of a change of their font; {-1}: not looked at
        QTest::newRow("Next") << "next" << 6 << 6 << QList<int> { 5, 6 };
        QTest::newRow("Previous") << "previous" << 2 << 2 << QList<int> { 5, 2 };
        QTest::newRow("double click") << "double click" << 3 << 3 << QList<int> { 5, 3 };
        QTest::newRow("Enter") << "enter" << 3 << 3 << QList<int> { 5, 3 };
        // Rows 1 and 2 go, so the playing song moves from row 5 to row 3 and is still song 5.
        QTest::newRow("a removal above it") << "remove above" << 3 << 5 << QList<int> { -1 };
        QTest::newRow("a removal below it") << "remove below" << 5 << 5 << QList<int> {};
        QTest::newRow("moved up one") << "move up" << 4 << 5 << QList<int> { -1 };
        // The sort turns the list round, so index 99, "song 000", comes to row 0. The mark does
        // not go with song 5: the new first row plays.
        QTest::newRow("a sort: the first song plays") << "sort" << 0 << SongCount - 1 << QList<int> { -1 };
        QTest::newRow("a Find names another song for a moment") << "find" << 5 << 5 << QList<int> {};
    }
    void markFollowsTheSong()
    {
        QFETCH(QString, action);
        QFETCH(int, boldRow);
        QFETCH(int, song);
        QFETCH(QList<int>, told);
        play(5);
        QCOMPARE(boldRows(), QList<int>({ 5 }));
        // Previous is expected to return to this row, 2, rather than to row 4 just above the song.
        core().state.songHistory[0] = 2;
        const QList<int> userSelection { 3 };
        // Row 3 is selected apart from the playing row 5, so that a change of song which also
        // moved the selection would show. It is also the row that Enter plays.
        core().playlist->setCurrent(3);
        // The spy starts after play(5), so the marking of row 5 itself is not among the recorded
        // changes.
        QSignalSpy changes(&core().model, &QAbstractItemModel::dataChanged);
        // No check expects -3, so it shows that no message box opened. While a box is open the
        // value becomes the first bold row, or -1 if there is none.
        int boldDuringMessage = -3;
        f->dialogs.whileOpen
            = [&](const ScriptedDialogs::Shown &) { boldDuringMessage = boldRows().value(0, -1); };

        if (action == QLatin1String("next")) {
            main->menus.nextSong->trigger();
        } else if (action == QLatin1String("previous")) {
            main->menus.previousSong->trigger();
        } else if (action == QLatin1String("double click")) {
            // The first click of the two, then the second that makes it double.
            const QPoint at = view()->visualRect(core().model.index(3)).center();
            QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, at);
        } else if (action == QLatin1String("enter")) {
            QTest::keyClick(view(), Qt::Key_Return);
        } else if (action.startsWith(QLatin1String("remove"))) {
            // Two neighbouring rows are removed: 1 and 2 above the song, or 8 and 9 below it.
            const int first = action.endsWith(QLatin1String("above")) ? 1 : 8;
            core().playlist->setCurrent(first);
            core().selection.select(core().model.index(first + 1), QItemSelectionModel::Select);
            f->dialogs.expect(QLatin1String(AddRemove::AddToBanQuestion), {}, Dialogs::Buttons::YesNoCancel,
                Dialogs::Answer::No);
            main->menus.removeSelectedSongs->trigger();
            // While the question is open the rows have not yet gone, so the mark is still at 5
            // even when it will end at 3.
            QCOMPARE(boldDuringMessage, 5);
        } else if (action == QLatin1String("move up")) {
            core().playlist->setCurrent(5);
            main->moveButtons[2]->click();
        } else if (action == QLatin1String("sort")) {
            main->menus.sortAlphabetically->trigger();
        } else if (action == QLatin1String("find")) {
            // "song 091" is at index 99 - 91 = 8, and the message counts from one, hence 9.
            f->dialogs.expect(QStringLiteral("Found Song :9. song 091"), QStringLiteral("Found!"));
            core().find->findFirst(QStringLiteral("song 091"));
            QCOMPARE(boldDuringMessage, 5);
        }

        // Row and song are checked apart, since a removal or a move changes the row but not the
        // song. The model, the core's state and the player must all agree.
        QCOMPARE(boldRows(), QList<int>({ boldRow }));
        QCOMPARE(core().model.path(boldRow), m_songs[song]);
        QCOMPARE(int(core().state.currentSong), boldRow);
        QCOMPARE(f->player.fileName(), m_songs[song]);
        if (told != QList<int> { -1 }) {
            QList<int> fontRows;
            for (const QList<QVariant> &change : changes) {
                // The third argument of dataChanged lists the roles; changes that do not name the
                // font are left out.
                const auto roles = change.at(2).value<QList<int>>();
                if (!roles.contains(Qt::FontRole))
                    continue;
                const int top = change.at(0).toModelIndex().row();
                QCOMPARE(change.at(1).toModelIndex().row(), top); // one row at a time
                fontRows << top;
            }
            // Order counts: the row that loses the mark is told first, then the one that gains it.
            QCOMPARE(fontRows, told);
        }
        // The selection stays the user's.
        if (action == QLatin1String("next") || action == QLatin1String("previous")
            || action == QLatin1String("find"))
            QCOMPARE(core().playlist->selectedRows(), userSelection);
    }

    // On a change of song the view goes to the song, unless the user has used the list within
    // the last five seconds by the program's clock.
    void viewFollowsUnlessUsed_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<double>("secondsSince");
        QTest::addColumn<bool>("follows");
        QTest::newRow("no use") << "" << 0.0 << true;
        QTest::newRow("scroll bar arrow just now") << "arrow" << 0.0 << false;
        QTest::newRow("scroll bar arrow 4.9 s ago") << "arrow" << 4.9 << false;
        // The limit itself is outside: at exactly 5 seconds the view follows again.
        QTest::newRow("scroll bar arrow 5 s ago") << "arrow" << 5.0 << true;
        QTest::newRow("scroll bar arrow 6 s ago") << "arrow" << 6.0 << true;
        QTest::newRow("wheel 2 s ago") << "wheel" << 2.0 << false;
        QTest::newRow("a click that selects 2 s ago") << "click" << 2.0 << false;
        QTest::newRow("a click that selects 7 s ago") << "click" << 7.0 << true;
        QTest::newRow("a key typed 2 s ago") << "key" << 2.0 << false;
        QTest::newRow("across midnight, 3 s ago") << "midnight" << 3.0 << false;
        QTest::newRow("the program's own scroll") << "program" << 0.0 << true;
    }
    void viewFollowsUnlessUsed()
    {
        QFETCH(QString, use);
        QFETCH(double, secondsSince);
        QFETCH(bool, follows);
        play(60);
        // This scroll comes from the program and must not count as use, or the "no use" row would
        // not follow.
        view()->scrollToTop();
        QScrollBar *bar = view()->verticalScrollBar();
        if (use == QLatin1String("arrow")) {
            // triggerAction emits actionTriggered as a click on the arrow does, which a plain
            // setValue would not.
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        } else if (use == QLatin1String("wheel")) {
            const QPointF at = view()->viewport()->rect().center();
            // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user.
            QWheelEvent wheel(at, view()->viewport()->mapToGlobal(at), {}, { 0, -120 }, Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view()->viewport(), &wheel);
        } else if (use == QLatin1String("click")) {
            QTest::mouseClick(
                view()->viewport(), Qt::LeftButton, {}, view()->visualRect(core().model.index(2)).center());
            QCOMPARE(core().playlist->selectedRows(), QList<int>({ 2 }));
        } else if (use == QLatin1String("key")) {
            QTest::keyClick(view(), Qt::Key_Down);
        } else if (use == QLatin1String("midnight")) {
            // The clock starts again at midnight: used at 86399, it is then set to 86399 + 3 -
            // 86400 = 2. The three seconds have been spent there, so secondsSince is cleared and
            // the advance below adds nothing.
            f->clock.set(86399);
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            f->clock.set(86399 + secondsSince - 86400);
            secondsSince = 0;
        } else if (use == QLatin1String("program")) {
            view()->scrollTo(core().model.index(30), QAbstractItemView::PositionAtTop);
        }
        f->clock.advance(secondsSince);
        // Read after the use, which may itself have scrolled. Row 61 must still be out of sight,
        // or following and staying could not be told apart.
        const int before = bar->value();
        QVERIFY(!inSight(61));

        main->menus.nextSong->trigger();

        QCOMPARE(int(core().state.currentSong), 61);
        QCOMPARE(boldRows(), QList<int>({ 61 }));
        if (follows) {
            QVERIFY(inSight(61));
        } else {
            QCOMPARE(bar->value(), before);
            QVERIFY(!inSight(61));
        }
    }

    // Already in sight, the song's entry stays where it is: the view does not move.
    void entryInSightStays()
    {
        play(2);
        view()->scrollToTop();
        main->menus.nextSong->trigger();
        QCOMPARE(view()->verticalScrollBar()->value(), 0);
        QCOMPARE(boldRows(), QList<int>({ 3 }));
    }

    // Entries wider than the view: it goes up or down to the song, never sideways.
    void viewGoesUpOrDownOnly_data()
    {
        QTest::addColumn<int>("left"); // where the view stands across, of its widest
        QTest::newRow("at the start of the paths") << 0;
        QTest::newRow("part way along") << 50;
    }
    void viewGoesUpOrDownOnly()
    {
        QFETCH(int, left);
        view()->resize(90, view()->height());
        QScrollBar *across = view()->horizontalScrollBar();
        // The bar's range is worked out after the resize, so the test waits for it before taking a
        // share of its maximum.
        QTRY_VERIFY(across->maximum() > 0);
        play(60);
        view()->scrollToTop();
        const int at = across->maximum() * left / 100;
        across->setValue(at);
        main->menus.nextSong->trigger();
        QVERIFY(inSight(61));
        // With left at 50 the view stands halfway along, so a jump back to the start of the paths
        // would show here; at 0 a move to the right would.
        QCOMPARE(across->value(), at);
    }

    void recentUse_data()
    {
        QTest::addColumn<double>("usedAt"); // < 0: never used
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("holds");
        QTest::newRow("never used") << -1.0 << 100.0 << false;
        QTest::newRow("just now") << 100.0 << 100.0 << true;
        QTest::newRow("4.99 s ago") << 100.0 << 104.99 << true;
        QTest::newRow("5 s ago") << 100.0 << 105.0 << false;
        QTest::newRow("an hour ago") << 100.0 << 3700.0 << false;
        // The later time is the smaller number: 1 - 86399 + 86400 = 2 seconds, within the limit.
        // With 5.0 the sum gives 6, outside it.
        QTest::newRow("before midnight, 2 s ago") << 86399.0 << 1.0 << true;
        QTest::newRow("before midnight, 6 s ago") << 86399.0 << 5.0 << false;
    }
    void recentUse()
    {
        QFETCH(double, usedAt);
        QFETCH(double, now);
        QFETCH(bool, holds);
        RecentUse use;
        // A negative time leaves the object as constructed, which must hold nothing.
        if (usedAt >= 0)
            use.used(usedAt);
        QCOMPARE(use.holds(now), holds);
    }
};

TARN_TEST_MAIN(TestPlayingMark)
#include "tst_playingmark.moc"
