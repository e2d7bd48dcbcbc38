#include "desktop/CommandLine.h"
#include "desktop/DesktopSession.h"
#include "desktop/SingleInstance.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/GapRecorder.h"
#include "platform/GstMediaPlayer.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "session/Core.h"
#include "window/MainFrm.h"
#include "window/QtDialogs.h"
#include "window/Splash.h"

#include <QApplication>
#include <QDir>

#include <gst/gst.h>

#include <cstdio>
#include <thread>

#ifdef TARN_SCRIPTED_DIALOGS
#include "session/Shutdown.h"
#include "support/ScriptedDialogs.h"
#include <QTimer>
#endif

#ifdef TARN_LIBRARY_ENTRY
// Called by the launcher that loads this library (launcher.cpp).
extern "C" __attribute__((visibility("default"))) int tarn_main(int argc, char *argv[])
#else
int main(int argc, char *argv[])
#endif
{
    // --help, --version and a mistaken option are answered before the program starts: no
    // window, no settings, no home folder, no word with a running player.
    const CommandLine commandLine = CommandLine::read(OpenRequest::arguments(argc, argv));
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(qPrintable(CommandLine::versionText()), stdout);
        return 0;
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "%s\n%s", qPrintable(commandLine.error), qPrintable(CommandLine::usage()));
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    // On X, a repaint through shared memory makes the next one wait for the server's answer: a
    // second wake-up for each tenth-of-a-second repaint of the position box. The small repaints
    // of a running player cost less through the connection itself.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    std::thread mediaStart;
    const auto mediaStarted = [&] {
        if (mediaStart.joinable())
            mediaStart.join();
    };
    QApplication app(argc, argv);
    // One program per home folder: a later start hands its files over before it touches any.
    OpenRequest request
        = OpenRequest::fromCommandLine(CommandLine::read(OpenRequest::arguments(argc, argv)).arguments,
            QDir::currentPath());
    request.activationToken = OpenRequest::launchToken();
    SingleInstance instance;
    if (const std::optional<int> rc = DesktopSession::handOver(instance, request)) {
        mediaStarted();
        return *rc;
    }
    QApplication::setApplicationName(QStringLiteral("TarnPlayer"));
    // No display name: Qt would append it to every window title, and each window's caption
    // must stand as the program sets it.
    // The program ends only through Exit; closing windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows are laid out in fixed places for a small sans-serif face.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    QApplication::setFont(font);

    // The splash first, painted before the rest of the program is made.
    SystemClock clock;
    Splash splash(clock);
    splash.show();
    // The media framework reads its catalogue of plugins meanwhile, on a thread of its own.
    mediaStart = std::thread([] { gst_init(nullptr, nullptr); });
    splash.waitUntilPainted(100);

#ifdef TARN_SCRIPTED_DIALOGS
    // The end-to-end test build answers its message boxes from a script.
    ScriptedDialogs dialogs;
    if (!dialogs.loadScript(qEnvironmentVariable("TARN_DIALOG_SCRIPT"))) {
        std::fprintf(stderr, "tarn-player-test: cannot read TARN_DIALOG_SCRIPT\n");
        mediaStarted();
        return 2;
    }
#else
    QtDialogs dialogs;
#endif
    LcgRandom random;
    mediaStarted();
    GstMediaPlayer player;
    SettingsStore settings;
    Core core({ dialogs, clock, random, player, settings }, AppPaths::homeFolder());
    core.ui.endProgram = [] { QCoreApplication::exit(0); };

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    arguments = CommandLine::read(arguments).arguments;
    DesktopSession desktop(core, instance, request);
    QObject::connect(&splash, &Splash::mainWindowShown, &desktop, &DesktopSession::startUpEnded);
    // Tests that start the program may have it record how long its window's thread went unanswered.
    GapRecorder gaps;
    QObject::connect(&splash, &Splash::mainWindowShown, &gaps, &GapRecorder::start);
    splash.begin(core, arguments);
#ifdef TARN_SCRIPTED_DIALOGS
    // End-to-end tests can have the program end through Exit as soon as start-up is over.
    QTimer exitAfterStart;
    if (qEnvironmentVariableIsSet("TARN_TEST_EXIT_AFTER_START")) {
        QObject::connect(&exitAfterStart, &QTimer::timeout, [&] {
            // The main window exists (its hooks are set) and its start-up has ended.
            if (core.ui.closeWindows.fn && !core.state.startingUp) {
                exitAfterStart.stop();
                core.shutdown->saveAndEnd();
            }
        });
        exitAfterStart.start(50);
    }
#endif
    const int rc = app.exec();
#ifdef TARN_SCRIPTED_DIALOGS
    // Report what the script did not foresee, for the test that started us.
    for (const QString &f : dialogs.failures())
        std::fprintf(stderr, "dialog: %s\n", qPrintable(f));
#endif
    return rc;
}
