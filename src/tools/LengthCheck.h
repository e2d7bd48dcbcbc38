#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class Core;
class DurationProbe;

// "Check Length": measures every song and removes those shorter than MinSeconds (the sounds a
// media search picks up), asking first or not, and banning them if the user wants. Lengths come
// from a duration probe, which reads them as the player would without playing anything, so the
// user's song stays loaded until the end puts everything back.
class LengthCheck
{
public:
    static constexpr double MinSeconds = 10;
    // The removal loop lets events run at most this often.
    static constexpr int EventIntervalMs = 33;

    explicit LengthCheck(Core &core);
    ~LengthCheck();

    void ChkLng();

    static QString firstQuestion();
    // songLine: the song information line; seconds as the player reports them.
    static QString removeQuestion(const QString &songLine, double seconds);

private:
    // CurSong becomes row and is recorded where the crash guard looks, then the row is shown and
    // measured.
    double measure(int row);

    Core &m_core;
    std::unique_ptr<DurationProbe> m_probe;
    QElapsedTimer m_sinceEvents;
};
