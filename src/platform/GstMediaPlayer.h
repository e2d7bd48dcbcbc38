#pragma once

#include "platform/MediaPlayer.h"

#include <memory>

typedef struct _GstElement GstElement;

// The length in seconds of the file prerolled in pipeline (a playbin in PAUSED), as the player
// reports it right after opening: the stream's own duration, or for a stream that tells none
// (an mp3 without a Xing header, raw AAC) its size over its bitrate; 0 when neither is known. estimated,
// when given, says whether the length was a guess from the bitrate.
double prerolledDuration(GstElement *pipeline, bool *estimated = nullptr);

// The media player on GStreamer's playbin. The audio sink is the system's normal one; when
// none can be opened, or when TARN_AUDIO_SINK=fake is set, a fake sink that keeps real time.
// No call holds the calling thread on a file: every call on the pipeline that may wait for the
// file system (opening, stopping, seeking, asking a length) runs on the pipeline's own worker.
// Writing fileName holds the calling thread at most the preroll bound: a file whose opening
// blocks (a named pipe, a stalled share) reads as unplayable, and a pipeline that does not stop
// in time is left to its worker. A seek returns at once; the position reads as the place asked
// for until it has settled. The destructor waits for the pipeline at most a second.
class GstMediaPlayer : public MediaPlayer
{
    Q_OBJECT
public:
    explicit GstMediaPlayer(QObject *parent = nullptr);
    ~GstMediaPlayer() override;

    QString fileName() const override;
    void setFileName(const QString &path) override;
    double currentPosition() const override;
    void setCurrentPosition(double seconds) override;
    double duration() const override;
    int playState() const override;
    void play() override;
    void pause() override;
    double volume() const override;
    void setVolume(double volume) override;
    void setLevelling(LevellingMode mode, double fallbackGain) override;
    // Shortly before a file ends, the program is asked for the one to follow and playbin is given
    // it, so that its first sample follows this file's last; the change of file is told
    // (queuedFileStarted) when that sample is heard.
    void setNextFileQuestion(NextFileQuestion question) override;
    void forgetNextFile() override;
    void setLongBuffer(bool on) override;

protected:
    // Only regular files are opened; tests turn this off to reach a source that blocks in open().
    bool m_onlyRegularFiles = true;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
