#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QThread;

// One GET of a small document over http or https (HTTP/1.1, one connection, closed after the
// answer), on a thread of its own: the window's thread never waits for the network, neither
// while the fetch runs nor when it is dropped. The answer is read within bounds (see
// HttpAnswerReader) and the whole fetch within its deadline; a fetch that ends for any reason
// closes its connection at once, whatever the server goes on sending. Redirects are not
// followed: the answer says where they lead.
class HttpFetch : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Answered, // an answer came, of any status
        TimedOut,
        Failed, // no connection, a refused certificate, no HTTP answer, or a head over its bound
        TooLarge, // the body is over its bound
    };
    struct Answer
    {
        Outcome outcome = Outcome::Failed;
        int status = 0;
        QByteArray location; // the "Location" header, as sent
        QByteArray body;
    };

    HttpFetch(const QUrl &url, QDeadlineTimer deadline, qint64 bodyBytes, QObject *parent = nullptr);
    // Dropping a fetch under way ends it on its own thread: its connection closes, and nothing
    // here waits for that.
    ~HttpFetch() override;

    // Starts the fetch; answered() follows once, on this object's thread.
    void start();

signals:
    void answered(const HttpFetch::Answer &answer);

private:
    const QUrl m_url;
    const QDeadlineTimer m_deadline;
    const qint64 m_bodyBytes;
    QPointer<QThread> m_thread;
};
