#pragma once

#include "desktop/MprisSnapshot.h"

#include "platform/TagReader.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class Core;

// The player on the session bus for the desktop's media keys and widgets: the root and the
// Player interfaces of the media player remote control protocol at /org/mpris/MediaPlayer2.
// Every command goes the way the buttons and the menus go, so the guard flags and the play
// modes apply to it as they do to a click.
class Mpris : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *ServiceName = "org.mpris.MediaPlayer2.tarnplayer";
    static constexpr const char *ObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char *PlayerInterface = "org.mpris.MediaPlayer2.Player";

    Mpris(Core &core, QDBusConnection connection, QObject *parent = nullptr);
    ~Mpris() override;

    // Puts the object on the bus and asks for the name without waiting for the answer; a
    // second program on the same bus gets a name of its own with its process id. False when
    // the object could not be registered.
    bool start();
    // The name the bus gave us; "" until it answered.
    QString busName() const { return m_busName; }

    // The root interface.
    void Raise();
    void Quit();
    // The Player interface.
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offsetUs);
    void SetPosition(const QString &trackId, qlonglong positionUs);
    void OpenUri(const QString &uri);
    qlonglong Position() const;
    void setLoopStatus(const QString &status);
    void setShuffle(bool shuffle);
    double Volume() const;
    void setVolume(double volume);

    // The properties as they are now.
    MprisSnapshot current() const;
    // The properties as they were last announced.
    const MprisSnapshot &announced() const { return m_announced; }

signals:
    void Seeked(qlonglong positionUs);
    // A file to add and play, as the command line gives one.
    void openRequested(const QStringList &paths);
    // The bus answered the request for a name; name is "" when it gave none.
    void busNameSettled(const QString &name);

private:
    // Looks at the properties after the present event has been handled, so that a song change
    // (a new file, a new caption, other buttons) is announced once.
    void scheduleAnnounce();
    void announce();
    void requestName(const QString &name, bool last);
    void setPlayMode(int mode);
    void readTags();


    Core &m_core;
    QDBusConnection m_connection;
    MprisSnapshot m_announced;
    QTimer m_announceTimer;
    // Since the last announcement: changes that come faster than a screen shows them (the length
    // check names every song it measures) are announced together, a refresh after the last.
    QElapsedTimer m_sinceAnnounce;
    QString m_busName;
    bool m_registered = false;
    // The tags of the file last loaded, once read (m_tagsPath names it).
    TagReader m_tagReader;
    QString m_tagsPath;
    SongTags m_tags;
};
