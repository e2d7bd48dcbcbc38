#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

// One running program for one set of files: two would overwrite each other's lists and state
// files. The first to take a lock (a kernel file lock, gone with its process, however it ended)
// is the running one and listens on a local socket; a later start hands its request over that
// socket and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        First, // this process runs the program
        HandedOver, // the running one took the request
        NoAnswer // one runs, but did not take the request in time
    };

    // folder: where the lock and the socket live; key: names the files the program works on.
    SingleInstance(const QString &folder, const QString &key, QObject *parent = nullptr);
    // The user's runtime folder, and a key for the program's home and settings folders, found
    // without creating either.
    SingleInstance();
    ~SingleInstance() override;

    // Becomes the running program or hands request to the one that runs, trying for at most
    // timeoutMs (a program that has only just taken the lock needs a moment to answer).
    Outcome claim(const QByteArray &request, int timeoutMs = 60000);

    QString lockPath() const { return m_base + QStringLiteral(".lock"); }
    QString socketPath() const { return m_base + QStringLiteral(".socket"); }

signals:
    // A later start's request, taken and acknowledged.
    void received(const QByteArray &request);

private:
    bool tryLock();
    void listen();
    bool handOver(const QByteArray &request, int timeoutMs);
    void readFrom(class QLocalSocket *socket);

    QString m_base;
    int m_lockFd = -1;
    QLocalServer m_server;
};
