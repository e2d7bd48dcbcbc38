#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class Dialogs;
class HttpFetch;

// The update check: fetches the published version ("marl.ver") and the download address
// ("marl.loc") from the update location and says whether the published version is newer.
// Fetches run while the event loop goes on; the texts it holds are what the update window
// shows.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 10000;
    // Both documents are a line of text; anything longer is not one of them.
    static constexpr qint64 MaxBytes = 4096;
    static constexpr int MaxRedirects = 5;

    // location: the update location's base address as the settings hold it, read at every
    // check.
    UpdateCheck(Dialogs &dialogs, std::function<QString()> location, QObject *parent = nullptr);

    // The base address as a folder address, or an empty QUrl when the text is not an absolute
    // http or https address.
    static QUrl baseUrl(const QString &text);
    static QString locationText(const QString &raw) { return raw.trimmed(); }

    bool locationSet() const;
    // True while a fetch is under way.
    bool busy() const { return !m_fetch.isNull(); }
    void checkForUpdate();

    const QString &versionText() const { return m_versionText; }
    const QString &boxText() const { return m_boxText; }

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

signals:
    void textsChanged();
    // A newer version is published: the window shows itself before the message.
    void newerFound();
    void finished();

private:
    enum class Outcome { Fetched, TimedOut, Failed, TooLarge };

    void fetch(const QString &name, void (UpdateCheck::*then)(Outcome, const QString &));
    void hop(const QUrl &url, int redirects, QDeadlineTimer deadline,
        void (UpdateCheck::*then)(Outcome, const QString &));
    void versionFetched(Outcome outcome, const QString &text);
    void locationFetched(Outcome outcome, const QString &text);
    void conclude();
    void end(const QString &message, const QString &title);

    Dialogs &m_dialogs;
    std::function<QString()> m_location;
    QPointer<HttpFetch> m_fetch;
    QUrl m_base;
    int m_timeoutMs = TimeoutMs;
    QString m_versionText;
    QString m_boxText;
};
