#pragma once

#include <QObject>
#include <QString>

// The few operations and events the program relies on from its media player.
// FileName: writing opens the file and starts it from 0 unless Pause follows at once;
// Duration is valid as soon as the write returns, 0 when nothing playable is open.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaPlayer() override = default;

    virtual QString FileName() const = 0;
    virtual void setFileName(const QString &path) = 0;
    virtual double CurrentPosition() const = 0;
    virtual void setCurrentPosition(double seconds) = 0;
    virtual double Duration() const = 0;
    // 0 and 6 mean "not playing"; any other value may be playing.
    virtual int PlayState() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Loudness from 0 (silent) to 1 (as the file has it), kept from file to file.
    virtual double Volume() const { return 1.0; }
    virtual void setVolume(double) { }
    // Whether nobody watches the window: the sound may then reach the sound server in long
    // stretches, so that the process sleeps between them. Pause, seek, volume and position
    // stay as exact as with a short buffer.
    virtual void setLongBuffer(bool) { }

signals:
    void EndOfStream(int result);
    void NewStream();
};
