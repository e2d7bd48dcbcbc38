#pragma once
// What the benchmarks of the lists share: the program's core in a temporary home, with a player
// that plays nothing, so that a benchmark measures the list work alone.
#include "platform/Clock.h"
#include "platform/MediaPlayer.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "session/Core.h"

#include <QTemporaryDir>

class IdlePlayer : public MediaPlayer
{
public:
    QString fileName() const override { return m_file; }
    void setFileName(const QString &path) override { m_file = path; }
    double currentPosition() const override { return 0; }
    void setCurrentPosition(double) override { }
    double duration() const override { return 0; }
    int playState() const override { return 0; }
    void play() override { }
    void pause() override { }

private:
    QString m_file;
};

// Questions: the Dialogs that answer as the benchmark needs.
template <class Questions>
struct BenchCore
{
    QTemporaryDir dir;
    Questions dialogs;
    SystemClock clock;
    LcgRandom random;
    IdlePlayer player;
    SettingsStore settings { dir.path() + QStringLiteral("/bench.ini") };
    Core core { { dialogs, clock, random, player, settings }, dir.path() };
};
