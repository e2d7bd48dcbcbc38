#pragma once

#include "platform/MediaPlayer.h"

#include <memory>

// The media player on GStreamer's playbin. The audio sink is the system's normal one; when
// none can be opened, or when TARN_AUDIO_SINK=fake is set, a fake sink that keeps real time.
// Writing FileName never holds the calling thread longer than the preroll bound: a file whose
// opening blocks (a named pipe, a stalled share) reads as unplayable.
class GstMediaPlayer : public MediaPlayer
{
    Q_OBJECT
public:
    explicit GstMediaPlayer(QObject *parent = nullptr);
    ~GstMediaPlayer() override;

    QString FileName() const override;
    void setFileName(const QString &path) override;
    double CurrentPosition() const override;
    void setCurrentPosition(double seconds) override;
    double Duration() const override;
    int PlayState() const override;
    void Play() override;
    void Pause() override;

protected:
    // Only regular files are opened; tests turn this off to reach a source that blocks in open().
    bool m_onlyRegularFiles = true;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
