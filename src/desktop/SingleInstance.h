#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

// One running program for one set of files: two would overwrite each other's lists and state
// files. The first to take a lock (a kernel file lock, gone with its process, however it ended)
// is the running one and listens on a local socket; a later start hands its request over that
// socket and ends.
//
// The lock lives beside the files it protects, in the program's data folder, so that every start
// on these files finds it whatever its environment. It also names the socket, which lives in a
// folder only we can write to. Nothing that another user made is opened, followed or reused: a
// folder, lock or socket of someone else's is refused, and so is a listener that is not us.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        First, // this process runs the program
        HandedOver, // the running one took the request
        NoAnswer, // one runs, but could not be reached or did not take the request in time
        Refused // a folder or the lock is not ours alone: nothing was touched (see problem())
    };

    // A request is a list of paths; what is larger is not one of ours.
    static constexpr qint64 MaxRequest = 1024 * 1024;
    // How long a later start may take to send its request.
    static constexpr int DeadlineMs = 4000;
    // Connections served at once; others are hung up on until one ends.
    static constexpr int MaxConnections = 8;

    // lockFolder: the program's data folder, where the lock lives (made 0700 when missing);
    // socketFolder: where this process listens if it runs, when that folder is ours alone
    // (else it listens in lockFolder); key: names the socket among other homes' sockets.
    SingleInstance(const QString &lockFolder, const QString &socketFolder, const QString &key,
        QObject *parent = nullptr);
    // The lock and the socket in one folder.
    SingleInstance(const QString &folder, const QString &key, QObject *parent = nullptr);
    // The program's data folder and the user's runtime folder, and a key for the program's home
    // and settings folders.
    SingleInstance();
    ~SingleInstance() override;

    // Becomes the running program or hands request to the one that runs, trying for at most
    // timeoutMs (a program that has only just taken the lock needs a moment to answer).
    Outcome claim(const QByteArray &request, int timeoutMs = 60000);

    QString lockPath() const;
    // Where this process listens (or would listen) when it runs.
    QString socketPath() const;
    // Why the last claim was refused, for the user.
    const QString &problem() const { return m_problem; }

    // Connections being served now.
    int served() const { return m_served; }

signals:
    // A later start's request, taken and acknowledged.
    void received(const QByteArray &request);

private:
    bool openLock();
    void listen();
    bool handOver(const QByteArray &path, const QByteArray &request, int timeoutMs);
    void accept(QLocalSocket *socket);
    void readFrom(QLocalSocket *socket);
    void drop(QLocalSocket *socket);

    QString m_lockFolder;
    QString m_socketFolder;
    QString m_key;
    QString m_problem;
    int m_lockFd = -1;
    int m_served = 0;
    QLocalServer m_server;
};
