/*
 * Fetches two small texts from the update folder, one after the other, and compares the first with
 * the program's own version. checkForUpdate() starts the first fetch, versionFetched() the second,
 * and locationFetched() passes on to conclude(). The results gather in m_versionText and
 * m_boxText, with textsChanged sent as they change. A run that has started its fetches ends in a
 * message or, when nothing newer is published, with finished alone.
 */
#include "extras/UpdateCheck.h"

#include "extras/VersionDate.h"
#include "platform/Dialogs.h"
#include "platform/HttpFetch.h"

#include <QDeadlineTimer>

namespace {
// Titles of the message boxes; this one goes only with the news of a newer version.
const QString Happy = QStringLiteral(":)");
const QString Sad = QStringLiteral(":(");

bool webScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Where a redirect leads; an empty QUrl when the answer is none.
QUrl redirectTarget(const HttpFetch::Answer &answer)
{
    // Other statuses below 400, such as 304, are not followed, and hop() takes their body as the
    // text. The location may be relative; hop() resolves it.
    switch (answer.status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return QUrl(QString::fromUtf8(answer.location));
    default:
        return {};
    }
}
} // namespace

UpdateCheck::UpdateCheck(Dialogs &dialogs, std::function<QString()> location, QObject *parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_location(std::move(location))
{
}

QUrl UpdateCheck::baseUrl(const QString &text)
{
    // Strict mode makes a malformed address invalid instead of mending it. An address without a
    // scheme counts as relative and is refused as well. The path /upd becomes /upd/, so that
    // marl.ver resolves to /upd/marl.ver; without the slash it would take the place of upd.
    QUrl url(locationText(text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !webScheme(url) || url.host().isEmpty())
        return {};
    // The two documents lie in the folder the address names, with or without its last "/".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

bool UpdateCheck::locationSet() const
{
    return !locationText(m_location()).isEmpty();
}

void UpdateCheck::checkForUpdate()
{
    // A call during a running check is dropped, without a finished signal of its own.
    if (busy())
        return;
    const QString location = locationText(m_location());
    if (location.isEmpty()) {
        end(QStringLiteral("No update location is set.\r\nPut the address of the update folder under "
                           "\"Url\" in the section [Update] of the settings file TarnPlayer.ini."),
            Sad);
        return;
    }
    m_base = baseUrl(location);
    if (m_base.isEmpty()) {
        end(QStringLiteral("The update location is not an http or https address."), Sad);
        return;
    }
    m_boxText = QStringLiteral("Checking For Update - Version");
    // Cleared so that a version from an earlier run cannot stand in when this run's fetch times
    // out.
    m_versionText.clear();
    emit textsChanged();
    fetch(QStringLiteral("marl.ver"), &UpdateCheck::versionFetched);
}

void UpdateCheck::fetch(const QString &name, void (UpdateCheck::*then)(Outcome, const QString &))
{
    // A whole fetch gets the time, its redirects included, not each silence: a server that
    // trickles bytes ends too.
    hop(m_base.resolved(QUrl(name)), 0, QDeadlineTimer(m_timeoutMs), then);
}

void UpdateCheck::hop(const QUrl &url, int redirects, QDeadlineTimer deadline,
    void (UpdateCheck::*then)(Outcome, const QString &))
{
    // Redirects are followed here, one fetch each, so that every hop is checked (only http and
    // https) and counted. Each fetch runs on a thread of its own and closes its connection as it
    // ends, so that a server that never finishes its answer holds neither the window nor a
    // connection.
    auto *fetch = new HttpFetch(url, deadline, MaxBytes, this);
    m_fetch = fetch;
    connect(fetch, &HttpFetch::answered, this,
        [this, fetch, url, redirects, deadline, then](const HttpFetch::Answer &answer) {
            // Not deleted at once, because the fetch is still sending the signal that runs this
            // code.
            fetch->deleteLater();
            // Cleared before the next hop() or the callback, since either may store a new fetch
            // here.
            m_fetch.clear();
            Outcome outcome = Outcome::Fetched;
            QString text;
            switch (answer.outcome) {
            case HttpFetch::Outcome::TimedOut:
                outcome = Outcome::TimedOut;
                break;
            case HttpFetch::Outcome::Failed:
                outcome = Outcome::Failed;
                break;
            case HttpFetch::Outcome::TooLarge:
                outcome = Outcome::TooLarge;
                break;
            case HttpFetch::Outcome::Answered:
                if (answer.status >= 400) {
                    outcome = Outcome::Failed;
                } else if (const QUrl target = redirectTarget(answer);
                           target.isValid() && !target.isEmpty()) {
                    // Resolved against the address just fetched, not m_base, since a relative
                    // target belongs to the hop that named it.
                    const QUrl next = url.resolved(target);
                    // redirects counts those already followed: with a limit of 3, the fourth
                    // request may still answer, but a fourth redirect fails.
                    if (!webScheme(next) || redirects >= MaxRedirects) {
                        outcome = Outcome::Failed;
                    } else {
                        // The same deadline goes along, so redirects gain no extra time. The
                        // return keeps the callback for the last hop, so it runs once per fetch.
                        hop(next, redirects + 1, deadline, then);
                        return;
                    }
                } else {
                    text = QString::fromUtf8(answer.body);
                }
                break;
            }
            (this->*then)(outcome, text);
        });
    fetch->start();
}

void UpdateCheck::versionFetched(Outcome outcome, const QString &text)
{
    // After a timeout or a failure the second fetch still runs, and conclude() reports the empty
    // version. Only an answer that is too large ends the check here.
    switch (outcome) {
    case Outcome::Fetched:
        m_versionText = text;
        break;
    case Outcome::TimedOut:
        break; // the label keeps what it held
    case Outcome::Failed:
        m_versionText.clear();
        break;
    case Outcome::TooLarge:
        emit textsChanged();
        end(QStringLiteral("The update location did not answer with a version."), Sad);
        return;
    }
    m_boxText = QStringLiteral("Checking For Update - Location");
    emit textsChanged();
    fetch(QStringLiteral("marl.loc"), &UpdateCheck::locationFetched);
}

void UpdateCheck::locationFetched(Outcome outcome, const QString &text)
{
    switch (outcome) {
    case Outcome::Fetched:
        m_boxText = text;
        break;
    case Outcome::TimedOut:
        break; // the box keeps its progress text, which counts as an address below
    case Outcome::Failed:
        m_boxText.clear();
        break;
    case Outcome::TooLarge:
        m_boxText.clear();
        emit textsChanged();
        end(QStringLiteral("The update location did not answer with a download address."), Sad);
        return;
    }
    // Sent before conclude(), so that the window holds the final texts when a message opens.
    emit textsChanged();
    conclude();
}

void UpdateCheck::conclude()
{
    if (m_versionText.isEmpty() || m_boxText.isEmpty()) {
        end(QStringLiteral("Cannot connect to the internet."), Sad);
        return;
    }
    // No value means the text could not be read as a version; false means nothing newer, which
    // ends the check without a message.
    const std::optional<bool> newer = VersionDate::isNewer(m_versionText);
    if (!newer) {
        end(QStringLiteral("The latest version published cannot be read as a version."), Sad);
        return;
    }
    if (*newer) {
        // Sent before the message, so that the window with the address to copy is already up when
        // the message refers to it.
        emit newerFound();
        end(QStringLiteral("You do not have the latest version.\r\n"
                           "Copy and paste the URL into your web browser to download the latest version."),
            Happy);
        return;
    }
    emit finished();
}

// Callers return straight after this, because the check may have been destroyed by the time it
// comes back.
void UpdateCheck::end(const QString &message, const QString &title)
{
    // Becomes null if the check is destroyed while message() runs, for instance with its window;
    // the signal is then left out.
    const QPointer<UpdateCheck> alive(this);
    m_dialogs.message(message, title);
    if (alive)
        emit finished();
}
