/*
 * Checks the command line in two ways. Arguments that must be answered at once are given to the
 * real program in an empty home folder, where its exit status, both output streams and any file
 * left behind are examined. Arguments that let the program start go straight to CommandLine::read
 * in the test's own process, which shows what is passed on without opening a window. Both tests
 * take their cases from tables.
 */
#include "desktop/CommandLine.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QProcess>

// The options the program answers without starting: --help, --version and the refusal of any
// other "--" option, run as the real program; and what reaches the rest of the program when it
// does start (the "-MIN" switch and file names, "--" ending the options).
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutStarting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // what standard output starts with; empty: nothing at all
        QTest::addColumn<QString>("err"); // what standard error starts with; empty: nothing at all
        const QString usage = QStringLiteral("Usage: tarn-player ");
        // The version macro is a string literal, joined to its neighbours when compiled, so the
        // text follows the project's version.
        const QString version = QStringLiteral("tarn-player (Tarn Audio Player) " TARN_PROJECT_VERSION "\n");
        QTest::newRow("help") << QStringList { "--help" } << 0 << usage << QString();
        QTest::newRow("version") << QStringList { "--version" } << 0 << version << QString();
        // The options are looked for among all the arguments, so a missing file and the switch
        // before --help do not matter.
        QTest::newRow("help among files and the switch")
            << QStringList { "/no/such/song.mp3", "-MIN", "--help" } << 0 << usage << QString();
        // Precedence does not follow the order given: help beats version, and in a later row an
        // unknown option beats help.
        QTest::newRow("help before version") << QStringList { "--version", "--help" } << 0 << usage << QString();
        QTest::newRow("unknown option") << QStringList { "--play" } << 2 << QString()
                                        << QStringLiteral("tarn-player: unknown option '--play'\nUsage: tarn-player ");
        QTest::newRow("unknown option wins over help")
            << QStringList { "--help", "--verbose" } << 2 << QString()
            << QStringLiteral("tarn-player: unknown option '--verbose'\nUsage: tarn-player ");
        QTest::newRow("options are spelt in small letters")
            << QStringList { "--HELP" } << 2 << QString() << QStringLiteral("tarn-player: unknown option '--HELP'\n");
        // The argument is compared as a whole, so a value after "=" makes it an unknown option.
        QTest::newRow("help takes no value") << QStringList { "--help=all" } << 2 << QString()
                                             << QStringLiteral("tarn-player: unknown option '--help=all'\n");
        QTest::newRow("unknown option after a file") << QStringList { "a.mp3", "--x" } << 2 << QString()
                                                     << QStringLiteral("tarn-player: unknown option '--x'\n");
    }

    // The display named does not exist: a program that went as far as its window would fail
    // there, with another status and words of its own.
    void answersWithoutStarting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each of these folders points into the empty home, so anything the program writes there
        // is found by the search at the end.
        for (const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
            env.insert(QLatin1String(name), home.path());
        // Names the platform outright, since another one taken from the test's environment could
        // ignore DISPLAY and open a window after all.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
        // Nothing listens at this address, so the program cannot reach the session bus of whoever
        // runs the test.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + "/bus");
        // GStreamer keeps its plugin registry in this file, so starting it would leave a trace in
        // the home folder.
        env.insert(QStringLiteral("GST_REGISTRY"), home.path() + QStringLiteral("/registry.bin"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(QStringLiteral(TARN_PLAYER_BINARY), arguments);
        QVERIFY2(p.waitForFinished(60000), "the program did not end");
        const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
        // Comes before the status check because an exit code means something only after a normal
        // exit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == status, qPrintable(stdErr));
        // Empty needs a branch of its own: every string starts with an empty one, so startsWith()
        // would accept any output.
        if (out.isEmpty())
            QCOMPARE(stdOut, QString());
        else
            QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
        if (err.isEmpty())
            QCOMPARE(stdErr, QString());
        else
            QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
        // The usage names every option it takes.
        const QString usage = stdOut + stdErr;
        // Help goes to standard output and the refusal to standard error, so the two are joined.
        // The version text has no usage and skips this.
        if (usage.contains(QLatin1String("Usage:"))) {
            // The two blanks after "--" pick out the entry for the bare "--"; without them
            // "--help" would match as well.
            for (const char *option : { "-MIN", "--help", "--version", "--  " })
                QVERIFY2(usage.contains(QLatin1String(option)), option);
        }
        // Hidden and System bring in dot files, sockets and broken links. NoDotAndDotDot is needed
        // because "." and ".." would otherwise count as entries.
        QDirIterator files(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
    }

    void passesOnWhatTheProgramOpens_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The arguments left for the rest of the program, in their order and spelling.
        QTest::addColumn<QStringList>("passedOn");
        QTest::newRow("nothing") << QStringList() << QStringList();
        QTest::newRow("files and the switch") << QStringList { "a.mp3", "-min", "b" }
                                              << QStringList { "a.mp3", "-min", "b" };
        // These begin with "--" and are still not refused as unknown; they are passed on as spelt.
        QTest::newRow("the switch spelt as an option") << QStringList { "--MIN", "--minimised", "a.mp3" }
                                                       << QStringList { "--MIN", "--minimised", "a.mp3" };
        // A single dash does not make an unknown option, so such names pass through.
        QTest::newRow("a single dash is a name") << QStringList { "-", "-x.wav" } << QStringList { "-", "-x.wav" };
        // The first "--" is taken out and ends the options. After it --help is a plain name, and
        // so is the second "--", which is kept.
        QTest::newRow("files after the end of the options")
            << QStringList { "a.mp3", "--", "--help", "--x.wav", "--" }
            << QStringList { "a.mp3", "--help", "--x.wav", "--" };
        // An empty argument is kept and not dropped.
        QTest::newRow("empty argument") << QStringList { "" } << QStringList { "" };
    }

    void passesOnWhatTheProgramOpens()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, passedOn);
        // The list holds the arguments alone, without the program's name in front.
        const CommandLine line = CommandLine::read(arguments);
        QCOMPARE(line.action, CommandLine::Action::Run);
        QCOMPARE(line.arguments, passedOn);
        QCOMPARE(line.error, QString());
    }
};

TARN_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
