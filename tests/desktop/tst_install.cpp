#include "platform/SongTypes.h"
#include "playlist/PlaylistExchange.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>

// `cmake --install` of this build into a temporary prefix: what lands where, the desktop entry
// and the AppStream data as the desktop's own checkers see them, the manual page, and the
// installed program starting from its link.
namespace {
// The build folder: the program is build/src/tarn-player.
QString buildDir()
{
    return QFileInfo(QStringLiteral(TARN_PLAYER_BINARY)).dir().absoluteFilePath(QStringLiteral(".."));
}

// A file that cannot be opened gives empty bytes, so in desktopEntry it shows up as a missing
// Name.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString runTool(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(30000)) {
        *exitCode = -2; // not installed
        return p.errorString();
    }
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        *exitCode = -1;
        return QStringLiteral("<timed out>");
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}
} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_prefix;

private slots:
    void initTestCase()
    {
        int rc = 0;
        const QString out = runTool(QStringLiteral("cmake"),
            { QStringLiteral("--install"), buildDir(), QStringLiteral("--prefix"), m_prefix.path() }, &rc);
        QVERIFY2(rc == 0, qPrintable(out));
    }

    void files_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("iconSize"); // 0: not a picture
        QTest::newRow("link in bin") << "bin/tarn-player" << 0;
        QTest::newRow("launcher") << "lib/tarn-player/tarn-player" << 0;
        QTest::newRow("library") << "lib/tarn-player/libtarn-player.so" << 0;
        QTest::newRow("desktop entry") << "share/applications/tarn-player.desktop" << 0;
        QTest::newRow("manual page") << "share/man/man1/tarn-player.1.gz" << 0;
        QTest::newRow("AppStream data") << "share/metainfo/tarn-player.metainfo.xml" << 0;
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/tarn-player.svg" << 0;
        for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
            QTest::addRow("icon %d", size)
                << QStringLiteral("share/icons/hicolor/%1x%1/apps/tarn-player.png").arg(size) << size;
    }

    void files()
    {
        QFETCH(QString, path);
        QFETCH(int, iconSize);
        const QFileInfo f(m_prefix.path() + QLatin1Char('/') + path);
        // exists() follows links, so the row for the link in bin also fails when its target is
        // missing.
        QVERIFY2(f.exists(), qPrintable(path));
        if (iconSize > 0) {
            const QImage icon(f.filePath());
            // An unreadable picture loads as a null image of size 0x0 and fails here.
            QCOMPARE(icon.size(), QSize(iconSize, iconSize));
            QVERIFY(icon.hasAlphaChannel());
        }
    }

    void desktopEntry()
    {
        const QString entry = m_prefix.path() + QStringLiteral("/share/applications/tarn-player.desktop");
        int rc = 0;
        const QString out = runTool(QStringLiteral("desktop-file-validate"), { entry }, &rc);
        QVERIFY2(rc == 0 && out.trimmed().isEmpty(), qPrintable(out));

        // Read line by line: an INI reader would take ";" for the start of a comment.
        QMap<QString, QString> keys;
        for (const QByteArray &line : readAll(entry).split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Tarn Audio Player"));
        QCOMPARE(keys.value(QStringLiteral("GenericName")), QStringLiteral("Music Player"));
        QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("tarn-player %F"));
        QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("tarn-player"));
        QCOMPARE(keys.value(QStringLiteral("Categories")), QStringLiteral("AudioVideo;Audio;Player;"));
        const QStringList types = keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
        for (const char *t : { "audio/mpeg", "audio/x-wav", "audio/x-ms-wma", "audio/basic", "audio/midi",
                 "audio/flac", "audio/x-vorbis+ogg", "audio/x-opus+ogg", "audio/mp4", "audio/aac", "audio/x-aiff",
                 "audio/x-wavpack", "audio/x-mpegurl", "application/vnd.apple.mpegurl", "audio/x-scpls" })
            QVERIFY2(types.contains(QLatin1String(t)), t);
        // The program's own list, each type ended by ';', and nothing else: what the desktop
        // offers to open with the program is what it adds.
        QCOMPARE(types, SongTypes::mimeTypes() + PlaylistExchange::mimeTypes() + QStringList { QString() });
    }

    // The software centres' checker passes it; its id is the desktop entry's name, and its
    // release the project's version. The id is not a reversed domain name (the checker's one
    // warning): it is the name the program gives the desktop and the media controls as its own.
    void appStreamData()
    {
        const QString data = m_prefix.path() + QStringLiteral("/share/metainfo/tarn-player.metainfo.xml");
        int rc = 0;
        const QString out = runTool(QStringLiteral("appstreamcli"),
            { QStringLiteral("validate"), QStringLiteral("--no-net"),
                QStringLiteral("--override=cid-desktopapp-is-not-rdns=info"), data },
            &rc);
        if (rc == -2)
            QSKIP("appstreamcli is not installed (scripts/install-deps installs the appstream package)");
        QVERIFY2(rc == 0, qPrintable(out));

        const QString text = QString::fromUtf8(readAll(data));
        QVERIFY(text.contains(QLatin1String("<id>tarn-player</id>")));
        QVERIFY(text.contains(QLatin1String("<launchable type=\"desktop-id\">tarn-player.desktop</launchable>")));
        QVERIFY(QFileInfo::exists(m_prefix.path() + QStringLiteral("/share/applications/tarn-player.desktop")));
        QVERIFY(text.contains(QLatin1String("<release version=\"" TARN_PROJECT_VERSION "\"")));
        for (const char *t : { "audio/mpeg", "audio/x-wav", "audio/x-ms-wma", "audio/basic", "audio/midi",
                 "audio/flac", "audio/ogg", "audio/x-mpegurl", "audio/x-scpls" })
            QVERIFY2(text.contains(QStringLiteral("<mediatype>%1</mediatype>").arg(QLatin1String(t))), t);
        QVERIFY(text.contains(QLatin1String("<screenshot type=\"default\">")));
        QVERIFY(text.contains(QLatin1String("<content_rating type=\"oars-1.1\"")));
    }

    // The manual page names the switches, the files the program keeps and the environment it
    // reads, under the project's version.
    void manualPage()
    {
        int rc = 0;
        const QString page = runTool(QStringLiteral("gzip"),
            { QStringLiteral("-dc"), m_prefix.path() + QStringLiteral("/share/man/man1/tarn-player.1.gz") }, &rc);
        QVERIFY2(rc == 0, qPrintable(page));
        QVERIFY(page.startsWith(QLatin1String(".TH TARN-PLAYER 1 ")));
        QVERIFY(page.contains(QLatin1String("\"Tarn Audio Player " TARN_PROJECT_VERSION "\"")));
        for (const char *word : { "\\-MIN", "\\-\\-help", "\\-\\-version", "TarnPlayer.ini", "Banned.Ini",
                 ".Npl", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TARN_AUDIO_SINK",
                 "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS" })
            QVERIFY2(page.contains(QLatin1String(word)), word);
    }

    // Started from the link, the launcher finds its library and the program runs.
    void installedProgramRuns()
    {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(m_prefix.path() + QStringLiteral("/bin/tarn-player"), {});
        QVERIFY2(p.waitForStarted(30000), qPrintable(p.errorString()));
        // It asks for a list: the settings are empty. Its home folder shows it got that far.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.path() + QStringLiteral("/data/TarnPlayer"))
                || p.state() != QProcess::Running,
            60000);
        const QByteArray err = p.readAllStandardError();
        // The wait above also ends when the program exits early, so only this check tells a
        // running program from one that created its folder and died.
        QVERIFY2(p.state() == QProcess::Running, err.constData());
        // The program would go on waiting for an answer, so it is ended by force, and reaped
        // before its home folder is removed.
        p.kill();
        p.waitForFinished(10000);
    }
};

TARN_TEST_MAIN(TestInstall)
#include "tst_install.moc"
