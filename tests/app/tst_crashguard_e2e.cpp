/*
 * Checks the crash guard across real processes, where one run learns of the last one's end only
 * from what is on disk. Each data row builds a fresh Home, kills a first run while it plays, and
 * starts a second with the guard's answers in a script file. The calls must come in the order
 * setUp, runAndKill, runToExit, since each relies on the files the one before left. Results are
 * read back from the list, ban and settings files, and a last start with an empty script shows
 * that the clean end was recorded.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "playlist/PlaylistFiles.h"
#include "support/MediaFixtures.h"
#include "support/WindowWatchdog.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>

// The real program (its test build, which answers message boxes from a script file) is started,
// killed with SIGKILL while it plays, and started again.
namespace {

// One run's own XDG folders, a list of six songs with entry 5 current.
struct Home
{
    // Must stay the first member: the paths below are initialised from it in order of declaration.
    // Its folder is deleted together with the Home.
    QTemporaryDir dir;
    QString config = dir.path() + QStringLiteral("/config");
    QString data = dir.path() + QStringLiteral("/data");
    // Ends with a slash, so the file names below are appended directly.
    QString app = data + QStringLiteral("/TarnPlayer/");
    QString ini = config + QStringLiteral("/TarnPlayer/TarnPlayer.ini");
    QString list = app + QStringLiteral("Rock.Npl");
    QString state = app + QStringLiteral("Rock.Npi");
    QString banFile = app + QStringLiteral("Banned.Ini");
    QStringList songs;
    // How long the program's window's thread went unanswered, the killed run included.
    ProgramGaps gaps;

    void setUp()
    {
        QDir().mkpath(app);
        QDir().mkpath(config + QStringLiteral("/TarnPlayer"));
        const QString music = dir.path() + QStringLiteral("/music");
        QDir().mkpath(music);
        // One tone of 3 seconds is copied six times, so the songs differ in path only.
        // runAndKill's waiting time depends on this length.
        const QString tone = MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 3.0);
        QVERIFY(!tone.isEmpty());
        for (int i = 1; i <= 6; ++i) {
            songs << music + QStringLiteral("/song %1.wav").arg(i);
            QVERIFY(QFile::copy(tone, songs.last()));
        }
        writeBytes(list, PlaylistFormat::formatList(songs));
        // The state counts from 0, so 4 makes entry 5 current.
        writeBytes(state, PlaylistFormat::formatState({ 4, Fixed4(), Fixed4() }));
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("List/List"), list);
        // The first start must look like one after a clean end, so that it asks nothing. It also
        // lets runAndKill recognise the "False" it waits for as the program's own writing.
        s.setValue(QStringLiteral("Close/Close"), QStringLiteral("True"));
        s.setValue(QStringLiteral("Dir/Dir"), music);
        s.setValue(QStringLiteral("Update/Auto"), QStringLiteral("False"));
        s.setValue(QStringLiteral("Default/Play"), QStringLiteral("0"));
    }
    // Opens the settings anew at each call, so that a polling caller sees what the other process
    // has written meanwhile. A missing key gives an empty string.
    QString setting(const char *key) const
    {
        QSettings s(ini, QSettings::IniFormat);
        return s.value(QLatin1String(key)).toString();
    }
    // Lines "text<TAB>title<TAB>buttons<TAB>answer".
    QString script(const QStringList &lines) const
    {
        // Every run uses the same path, so a new script replaces the last one. The runs follow one
        // another and never need two at once.
        const QString path = dir.path() + QStringLiteral("/script.txt");
        writeBytes(path, lines.join(QLatin1Char('\n')).toUtf8());
        return path;
    }
    void start(QProcess &p, const QStringList &scriptLines, bool exitAfterStart) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("TARN_DIALOG_SCRIPT"), script(scriptLines));
        // The variable is removed explicitly in the other case, as one inherited from the test's
        // own environment would end the run that is meant to be killed.
        if (exitAfterStart)
            env.insert(QStringLiteral("TARN_TEST_EXIT_AFTER_START"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("TARN_TEST_EXIT_AFTER_START"));
        gaps.addTo(env);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TARN_TEST_PLAYER_BINARY), {});
        QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    }
    // Starts the program, lets it reach the end of start-up and play, then kills it.
    void runAndKill()
    {
        QProcess p;
        start(p, {}, false);
        QElapsedTimer t;
        t.start();
        // Start-up writes "False" at its step 14; the splash keeps it going two seconds more.
        while (setting("Close/Close") != QLatin1String("False") && t.elapsed() < 20000)
            QTest::qWait(50);
        // The loop above also ends after 20 seconds without success; this tells the two endings
        // apart.
        QCOMPARE(setting("Close/Close"), QStringLiteral("False"));
        // About two seconds of splash and one and a half of play, which is half of a 3-second
        // song, so entry 5 is still the current one when the kill comes.
        QTest::qWait(3500);
        // The kill must hit a living program. One that had already ended by itself would make the
        // rest of the test meaningless.
        QCOMPARE(p.state(), QProcess::Running);
        p.kill(); // SIGKILL: no orderly end
        QVERIFY(p.waitForFinished(10000));
    }
    // Starts the program with scripted answers and has it end through Exit after start-up.
    void runToExit(const QStringList &scriptLines)
    {
        QProcess p;
        start(p, scriptLines, true);
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // The program reports on its standard error, in lines with "dialog:", what the script did
        // not foresee. An unexpected question therefore fails here with its text.
        QVERIFY2(!err.contains(QLatin1String("dialog:")), qPrintable(err));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // The killed run left "False", so this value shows that the orderly end was gone through
        // to the point of saving it.
        QCOMPARE(setting("Close/Close"), QStringLiteral("True"));
    }
};

// Nothing is escaped, so a tab or a line break in the text or title would break the script's
// format.
QString line(const QString &text, const QString &title, const char *buttons, const char *answer)
{
    return text + QLatin1Char('\t') + title + QLatin1Char('\t') + QLatin1String(buttons) + QLatin1Char('\t')
        + QLatin1String(answer);
}
} // namespace

class TestCrashGuardEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void afterKill_data();
    void afterKill();
};

// The rows differ only in what happens between the kill and the end of the second start; the
// killed run is the same for all.
void TestCrashGuardEndToEnd::afterKill_data()
{
    QTest::addColumn<QStringList>("answers"); // to the crash guard's questions
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("banned");
    QTest::addColumn<bool>("recreateState");
    QTest::newRow("Yes, Yes") << QStringList { "Yes", "Yes" } << true << true << false;
    QTest::newRow("Yes, No") << QStringList { "Yes", "No" } << true << false << false;
    QTest::newRow("No") << QStringList { "No" } << false << false << false;
    // The unclean end is on disk here too, yet with the state file gone no question about a
    // current song is expected.
    QTest::newRow("state file recreated: no question") << QStringList {} << false << false << true;
}

void TestCrashGuardEndToEnd::afterKill()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, removed);
    QFETCH(bool, banned);
    QFETCH(bool, recreateState);
    Home h;
    h.setUp();
    h.runAndKill();
    // The kill itself must not have changed the list, or the comparisons after the second start
    // would prove nothing about the guard.
    QCOMPARE(readBytes(h.list), PlaylistFormat::formatList(h.songs));

    // Index 4 is the file "song 5.wav", which the questions show with its number, as "5. " and the
    // full path.
    const QString e = QStringLiteral("5. ") + h.songs[4];
    QStringList script;
    if (recreateState) {
        // Removed after the kill and before the next start, so the second run finds a list without
        // its state.
        QVERIFY(QFile::remove(h.state));
        script << line(QStringLiteral("Npi file not found or corrupt, recreating it"), {}, "Ok", "Ok");
    }
    if (!answers.isEmpty())
        script << line(
            QStringLiteral("Improper shutdown detected. The current song may have caused an error in the "
                           "program. Remove current song(")
                + e + QStringLiteral(")?"),
            QStringLiteral("Error!"), "YesNo", qPrintable(answers[0]));
    // Only the rows that answer Yes to the removal have a second answer.
    if (answers.size() > 1)
        script << line(QStringLiteral("Place song(") + e + QStringLiteral(") on banned list?"),
            QStringLiteral("Error!"), "YesNo", qPrintable(answers[1]));
    h.runToExit(script);

    QStringList expected = h.songs;
    if (removed)
        expected.removeAt(4);
    // Read after the program has ended, so this is the list as saved, with entry 5 gone only where
    // the removal was accepted.
    QCOMPARE(PlaylistFormat::parseList(readBytes(h.list)), expected);
    // The ban file holds the bare path and a line end, without the entry's number.
    QCOMPARE(readBytes(h.banFile), banned ? (h.songs[4] + QStringLiteral("\r\n")).toUtf8() : QByteArray());

    // After Exit the next start asks nothing.
    h.runToExit({});
    // The second clean run must also leave the list alone, so a removed song does not come back
    // and no further one goes.
    QCOMPARE(PlaylistFormat::parseList(readBytes(h.list)), expected);
}

TARN_TEST_MAIN(TestCrashGuardEndToEnd)
#include "tst_crashguard_e2e.moc"
