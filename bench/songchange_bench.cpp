// How long after the listener hears a new song the program shows it: the window's title, the
// notification area's tooltip and the media controls' PropertiesChanged (as another program on the
// bus receives it), against the moment the song's first sample reaches the sound server's monitor.
// Songs that follow without a gap through the private sound server of bench/song-change, which
// also starts the session bus and any load beside it; run that, not this program.
//   songchange_bench [changes] [--long-buffer]
#include "desktop/Mpris.h"
#include "playback/PlaybackRig.h"
#include "support/MediaFixtures.h"
#include "support/SinkMonitor.h"
#include "window/ScreenRateTitle.h"

#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace {
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// When each thing that shows the song changed, on the steady clock.
class ShownAt : public QObject
{
    Q_OBJECT
public:
    QList<double> titles;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowTitleChange)
            titles << steadySeconds();
        return QObject::eventFilter(watched, event);
    }
};

double realSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The media controls' PropertiesChanged as another program on the bus receives them: dbus-monitor
// notes each signal's arrival on the real-time clock, told over to the steady one.
QList<double> announcementsSeen(QProcess &monitor, double realLessSteady)
{
    QList<double> seen;
    monitor.terminate();
    monitor.waitForFinished(5000);
    for (const QByteArray &line : monitor.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 8 && fields.at(0) == "sig" && fields.at(5) == Mpris::ObjectPath
            && fields.at(7) == "PropertiesChanged")
            seen << fields.at(1).toDouble() - realLessSteady;
    }
    return seen;
}

// The first moment in times at or after from.
std::optional<double> firstFrom(const QList<double> &times, double from)
{
    for (double t : times)
        if (t >= from)
            return t;
    return std::nullopt;
}

void summary(const char *what, QList<double> lateness)
{
    if (lateness.isEmpty()) {
        std::printf("  %-26s none seen\n", what);
        return;
    }
    std::sort(lateness.begin(), lateness.end());
    const qsizetype n = lateness.size();
    const double median = n % 2 ? lateness.at(n / 2) : (lateness.at(n / 2 - 1) + lateness.at(n / 2)) / 2;
    std::printf("  %-26s median %6.1f ms, worst %6.1f ms (%lld changes)\n", what, median * 1000,
        lateness.last() * 1000, static_cast<long long>(n));
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int changes = 20;
    bool longBuffer = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--long-buffer") == 0)
            longBuffer = true;
        else
            changes = std::max(3, atoi(argv[i]));
    }
    if (qgetenv("TARN_AUDIO_SINK") != "pulse" || qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(
            stderr, "songchange_bench: plays through a private sound server; run bench/song-change\n");
        return 2;
    }
    // Three songs of different lengths, so that each change shows another name; longer than the
    // long buffer, so that each one plays before the player is asked for the one to follow.
    const QString dir = MediaFixtures::folder();
    const QStringList songs = { MediaFixtures::tone(dir, "wav", 4.0), MediaFixtures::tone(dir, "wav", 4.2),
        MediaFixtures::tone(dir, "wav", 4.4) };
    PlaybackRig rig;
    rig.setList(songs);
    rig.state().playMode = PlayMode::RepeatAll;
    rig.player.setLongBuffer(longBuffer);

    ShownAt shown;
    QWidget window;
    auto *title = new ScreenRateTitle(window);
    QObject::connect(&rig.core.display, &DisplayState::captionChanged, title, &ScreenRateTitle::show);
    window.installEventFilter(&shown);
    window.show();
    QList<double> tooltips;
    rig.core.ui.updateTrayTooltip = [&] { tooltips << steadySeconds(); };

    std::unique_ptr<Mpris> mpris;
    QProcess busMonitor;
    const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!bus.isEmpty()) {
        mpris = std::make_unique<Mpris>(
            rig.core, QDBusConnection::connectToBus(bus, QStringLiteral("service")));
        QSignalSpy settled(mpris.get(), &Mpris::busNameSettled);
        if (mpris->start() && settled.wait(30000)) {
            busMonitor.start(QStringLiteral("dbus-monitor"),
                { QStringLiteral("--profile"),
                    QStringLiteral("type='signal',interface='org.freedesktop.DBus.Properties',member='"
                                   "PropertiesChanged'") });
            busMonitor.waitForStarted(10000);
            QTest::qWait(500);
        }
    }
    const double realLessSteady = realSeconds() - steadySeconds();

    SinkMonitor monitor;
    if (!monitor.start()) {
        std::fprintf(stderr, "songchange_bench: parec does not record the sink's monitor\n");
        return 2;
    }
    monitor.noteWhenTaken();
    const qint64 start = monitor.frames();
    QList<double> toldAt;
    QList<QString> toldFile;
    QMap<QString, double> lengths;
    QObject::connect(&rig.player, &MediaPlayer::queuedFileStarted, [&] {
        toldAt << steadySeconds();
        toldFile << rig.player.fileName();
        lengths[rig.player.fileName()] = rig.player.duration();
    });
    // Every song after the first must follow without a gap, or the moments the recording gives
    // for the changes after it would be early.
    QSignalSpy opened(&rig.player, &MediaPlayer::newStream);
    rig.transport().pressButton(Transport::PlayButton);
    rig.state().currentSong = 0;
    rig.advance().loadCurrent();
    rig.advance().enableTick(true);
    (void)QTest::qWaitFor([&] { return toldAt.size() >= changes; }, changes * 10000);
    QTest::qWait(500);
    if (toldAt.size() < changes || lengths.size() < 3) {
        std::fprintf(stderr, "songchange_bench: %lld of %d changes of song came\n",
            static_cast<long long>(toldAt.size()), changes);
        return 1;
    }
    if (opened.count() != toldAt.size() + 1) {
        std::fprintf(stderr, "songchange_bench: %lld of %lld songs did not follow without a gap\n",
            static_cast<long long>(opened.count() - 1 - toldAt.size()),
            static_cast<long long>(opened.count() - 1));
        return 1;
    }
    const qint64 firstSound = monitor.firstSoundFrom(start);
    if (firstSound < 0) {
        std::fprintf(stderr, "songchange_bench: nothing was heard\n");
        return 1;
    }
    const QList<double> announcements = busMonitor.state() == QProcess::Running
        ? announcementsSeen(busMonitor, realLessSteady)
        : QList<double>();
    // The k-th change is heard when the songs before it have played, one after the other.
    QList<double> told, titles, tooltip, announced;
    double played = lengths.value(songs.at(0));
    for (qsizetype k = 0; k < toldAt.size(); ++k) {
        const double heard = monitor.heardAt(firstSound + qint64(played * SinkMonitor::Rate + 0.5));
        played += lengths.value(toldFile.at(k));
        told << toldAt.at(k) - heard;
        // What each one showed first once the song before was well under way (the title is set
        // while the change is made, before the moment noted for it).
        const double from = heard - 0.5;
        if (const auto t = firstFrom(shown.titles, from))
            titles << *t - heard;
        if (const auto t = firstFrom(tooltips, from))
            tooltip << *t - heard;
        if (const auto t = firstFrom(announcements, from))
            announced << *t - heard;
    }
    std::printf(
        "%lld changes of song through the sound server (%s buffer), after the first sample was heard:\n",
        static_cast<long long>(toldAt.size()), longBuffer ? "long" : "short");
    summary("change made", told);
    summary("window title", titles);
    summary("tooltip", tooltip);
    summary("media controls announce", announced);
    return 0;
}

#include "songchange_bench.moc"
