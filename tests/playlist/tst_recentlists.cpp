/*
 * Tests the five recent-list slots in two places at once: in memory, as RecentLists shows them,
 * and in the settings, where they must outlive the program. A typical test writes the slots with
 * store, calls loadRecentLists, changes them through moveCurrentListToTop or forgetList, then
 * compares shown and storedAll with the expected order. Lists are written as single letters or
 * short names, which the helpers turn into full paths under the fixture's home.
 */
#include "support/TestMain.h"

#include "app/AppSettings.h"
#include "app/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "playlist/RecentLists.h"
#include "support/CoreFixture.h"

#include <QDir>
#include <memory>

// The recent lists over a real settings file in a temporary home.
class TestRecentLists : public QObject
{
    Q_OBJECT

private:
    // Exists from init to cleanup, so each test and each data row starts with fresh settings. Qt
    // Test calls the _data slots before init, when this pointer is null, so they must not use
    // path() or paths(). That is why their rows hold bare letters or a HOME/ prefix.
    std::unique_ptr<CoreFixture> f;

    QString path(const QString &name) const { return name.isEmpty() ? QString() : f->home() + name + ".Npl"; }
    // "A,B,,," as full paths in five slots.
    QStringList paths(const QString &names) const
    {
        // split keeps empty parts, so "A,B,,," gives five values with the last three empty. The
        // number of commas has to match the five slots.
        QStringList out;
        for (const QString &n : names.split(','))
            out << path(n);
        return out;
    }
    QString stored(int i) const
    {
        // The default tells a key that was never written from one that holds an empty text.
        return f->settings.readSetting(Keys::LastSection, QString::number(i), "<absent>");
    }
    void store(const QStringList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            f->settings.writeSetting(Keys::LastSection, QString::number(i), values[i]);
    }
    QStringList shown() const
    {
        QStringList out;
        for (int i = 0; i < RecentLists::Shown; ++i)
            out << f->core.recent->entries()[i];
        return out;
    }
    QStringList storedAll() const
    {
        QStringList out;
        for (int i = 0; i < RecentLists::Shown; ++i)
            out << stored(i);
        return out;
    }

private slots:
    void init()
    {
        f = std::make_unique<CoreFixture>();
        QVERIFY(QDir().mkpath(f->home()));
    }
    void cleanup()
    {
        QVERIFY2(f->dialogs.failures().isEmpty(), qPrintable(f->dialogs.failures().join('\n')));
        f.reset();
    }

    void firstRunHidesEverythingAndWritesEmptyKeys()
    {
        RecentLists &r = *f->core.recent;
        r.loadRecentLists();
        QVERIFY(!r.separatorVisible());
        for (int i = 0; i < RecentLists::Shown; ++i) {
            QVERIFY(!r.itemVisible(i));
            QCOMPARE(r.caption(i), QString());
            QCOMPARE(stored(i), QString()); // written, not absent
        }
    }

    void moveLastDown_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("after");
        QTest::newRow("new list pushes the oldest out") << "A,B,C,D,E"
                                                        << "F"
                                                        << "F,A,B,C,D";
        // The outcome equals a shift by one place: C goes in front and A, B, C, D move down, which
        // pushes E out of the last slot. The old copy of C, now in slot 3, is replaced by E,
        // giving C,A,B,E,D.
        QTest::newRow("pushed-out entry fills the gap") << "A,B,C,D,E"
                                                        << "C"
                                                        << "C,A,B,E,D";
        QTest::newRow("new list with room") << "A,B,,,"
                                            << "C"
                                            << "C,A,B,,";
        // Here the slot pushed out is empty, so the place of the old B becomes empty and stays
        // between A and C.
        QTest::newRow("gap stays without a pushed-out entry") << "A,B,C,,"
                                                              << "B"
                                                              << "B,A,,C,";
        // The shift described above would give A,,B,C, here, and A,E,B,C,D in the full list. A
        // list already in front must therefore leave the slots as they are.
        QTest::newRow("already first keeps the order") << "A,B,C,,"
                                                       << "A"
                                                       << "A,B,C,,";
        QTest::newRow("already first in a full list") << "A,B,C,D,E"
                                                      << "A"
                                                      << "A,B,C,D,E";
        QTest::newRow("letter case counts") << "a,B,,,"
                                            << "A"
                                            << "A,a,B,,";
        QTest::newRow("no list name is ignored") << "A,B,,,"
                                                 << ""
                                                 << "A,B,,,";
    }
    void moveLastDown()
    {
        QFETCH(QString, before);
        QFETCH(QString, current);
        QFETCH(QString, after);
        store(paths(before));
        f->core.recent->loadRecentLists();
        // An empty name stands for a current path of just the folder and ".Npl", which must not
        // enter the slots.
        f->core.state.currentListPath = current.isEmpty() ? f->home() + ".Npl" : path(current);
        f->core.recent->moveCurrentListToTop();
        QCOMPARE(shown(), paths(after));
        QCOMPARE(storedAll(), paths(after));
        QCOMPARE(f->core.recent->caption(0), QString(after.section(',', 0, 0)));
    }

    void sixListsLeaveTheLastFiveNewestFirst()
    {
        RecentLists &r = *f->core.recent;
        r.loadRecentLists();
        for (const QString n : { "one", "two", "three", "four", "five", "six" }) {
            f->core.state.currentListPath = path(n);
            r.moveCurrentListToTop();
        }
        QCOMPARE(shown(), paths("six,five,four,three,two"));
        QStringList captions;
        for (int i = 0; i < RecentLists::Shown; ++i)
            captions << r.caption(i);
        QCOMPARE(captions, QStringList({ "six", "five", "four", "three", "two" }));
        QVERIFY(r.separatorVisible());
    }

    void storedEntriesAreTrimmedAndWrittenBack()
    {
        // Trimming does not close gaps: Jazz stays in slot 3 although the two slots before it are
        // empty. The trimmed texts must also replace the stored ones.
        store({ "  " + path("Rock") + " \t", "", "   ", path("Jazz"), "" });
        RecentLists &r = *f->core.recent;
        r.loadRecentLists();
        QCOMPARE(shown(), QStringList({ path("Rock"), "", "", path("Jazz"), "" }));
        QCOMPARE(storedAll(), shown());
        QCOMPARE(r.caption(0), QString("Rock"));
        QVERIFY(r.itemVisible(0));
        QVERIFY(!r.itemVisible(2)); // blanks only: empty
        QVERIFY(r.separatorVisible());
    }

    void removeWorksBeforeTheSlotsWereRead()
    {
        // As at start-up: the playlist loader drops a vanished list before loadRecentLists has run.
        store(paths("A,B,C,D,E"));
        // There is no loadRecentLists call here on purpose of the case: forgetList has to find C
        // in the stored slots, move D and E up and save the result.
        f->core.recent->forgetList(path("C"));
        QCOMPARE(shown(), paths("A,B,D,E,"));
        QCOMPARE(storedAll(), paths("A,B,D,E,"));
    }

    void removeDropsEveryCopyAndUnknownPathsChangeNothing()
    {
        store(paths("A,B,C,,"));
        RecentLists &r = *f->core.recent;
        r.loadRecentLists();
        // Z is in no slot, so the order must stay. Removing A afterwards closes the gap, and once
        // the last list is gone the separator hides too.
        r.forgetList(path("Z"));
        QCOMPARE(shown(), paths("A,B,C,,"));
        r.forgetList(path("A"));
        QCOMPARE(shown(), paths("B,C,,,"));
        r.forgetList(path("B"));
        r.forgetList(path("C"));
        QCOMPARE(shown(), paths(",,,,"));
        QVERIFY(!r.separatorVisible());
    }

    void captions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("caption");
        QTest::newRow("home folder list") << "HOME/Rock.Npl"
                                          << "Rock";
        QTest::newRow("blanks and dots kept") << "HOME/my .list. v2.Npl"
                                              << "my .list. v2";
        QTest::newRow("list elsewhere") << "/media/stick/Pop.Npl"
                                        << "Pop";
        // A caption drops the folder and the last four characters, the length of ".Npl". With
        // three characters there is nothing to cut, so the text is shown whole.
        QTest::newRow("too short to cut") << "abc"
                                          << "abc";
    }
    void captions()
    {
        QFETCH(QString, stored);
        QFETCH(QString, caption);
        stored.replace("HOME/", f->home());
        QCOMPARE(RecentLists::captionFor(stored, f->home()), caption);
    }
};

TARN_TEST_MAIN(TestRecentLists)
#include "tst_recentlists.moc"
