#pragma once

#include "platform/LevellingMode.h"

#include <QObject>
#include <QString>

#include <functional>

// The few operations and events the program relies on from its media player.
// fileName: writing opens the file and starts it from 0 unless Pause follows at once;
// Duration is valid as soon as the write returns, 0 when nothing playable is open.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaPlayer() override = default;

    virtual QString fileName() const = 0;
    virtual void setFileName(const QString &path) = 0;
    virtual double currentPosition() const = 0;
    virtual void setCurrentPosition(double seconds) = 0;
    virtual double duration() const = 0;
    // 0 and 6 mean "not playing"; any other value may be playing.
    virtual int playState() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Loudness from 0 (silent) to 1 (as the file has it), kept from file to file.
    virtual double volume() const { return 1.0; }
    virtual void setVolume(double) { }
    // Loudness levelling by the songs' gain tags, fallbackGain in dB for a song without them;
    // applies to the playing song at once. Volume is applied on top, unchanged.
    virtual void setLevelling(LevellingMode, double /*fallbackGain*/) { }

    // Songs without a gap between them. Shortly before the open file ends, the player asks, on
    // this thread, for the file to follow it; the answer may name none (""), and nothing is
    // decided by being asked. A player that gets no answer within its bound lets the file end.
    using NextFileQuestion = std::function<QString()>;
    virtual void setNextFileQuestion(NextFileQuestion question) { Q_UNUSED(question); }
    // What was answered no longer holds: the open file ends (endOfStream) as it would have
    // without an answer, and plays on from where it is until then.
    virtual void forgetNextFile() { }

    // Whether nobody watches the window: the sound may then reach the sound server in long
    // stretches, so that the process sleeps between them. Pause, seek, volume and position
    // stay as exact as with a short buffer.
    virtual void setLongBuffer(bool) { }

signals:
    void endOfStream(int result);
    // Raised when a newly opened file begins, and when the file answered to the question above
    // is heard (after queuedFileStarted).
    void newStream();
    // The file answered to the question is heard now: fileName names it, Duration is its length,
    // the position counts from its start.
    void queuedFileStarted();
};
