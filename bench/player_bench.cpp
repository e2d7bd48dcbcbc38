// How long writing fileName takes until Duration is known, with a warm playbin.
#include "platform/GstMediaPlayer.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void openToDuration(benchmark::State &state, const char *ext)
{
    // Two files, alternated, so every iteration really loads a different uri.
    const QString dir = MediaFixtures::folder();
    const QString files[2] = { MediaFixtures::tone(dir, QString::fromLatin1(ext), 5.0),
        MediaFixtures::tone(dir, QString::fromLatin1(ext), 4.0) };
    if (files[0].isEmpty() || files[1].isEmpty()) {
        state.SkipWithError("fixture could not be made");
        return;
    }
    GstMediaPlayer player;
    // Warm-up: the first file of a process loads plugins and opens the sink.
    for (const QString &f : files) {
        player.setFileName(f);
        player.pause();
    }
    int i = 0;
    double total = 0;
    for (auto _ : state) {
        player.setFileName(files[i++ % 2]);
        const double length = player.duration();
        benchmark::DoNotOptimize(length);
        total += length;
        state.PauseTiming();
        // As the program does when it loads a song that stays paused; lets the queued calls run.
        player.pause();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (total <= 0)
        state.SkipWithError("no duration");
}

} // namespace

BENCHMARK_CAPTURE(openToDuration, wav, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openToDuration, mp3, "mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openToDuration, wma, "wma")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openToDuration, snd, "snd")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // No sound card needed, and no sound while measuring.
    if (qEnvironmentVariableIsEmpty("TARN_AUDIO_SINK"))
        qputenv("TARN_AUDIO_SINK", "fake");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
