#pragma once

#include <QStringList>

class Core;

// The start-up sequence that runs when the main window is created.
class StartUp
{
public:
    explicit StartUp(Core &core);

    // Runs every step in order; arguments is the command line without the program name.
    void run(const QStringList &arguments);

    // Seconds from start to now on a clock that wraps at midnight.
    static double secondsSince(double start, double now);
    // Lets events run, sleeping between looks at the clock, until it passes startTime + 2.
    void waitForSplash();

    static constexpr const char *Title = "Tarn Audio Player";

private:
    void status(const char *text);
    void applyDefaultPlayState();

    Core &m_core;
};
