/*
 * Runs the update check as a chain of asynchronous downloads: ChkUpd reads the location, fetch
 * asks for the version document, that document's handler asks for the download address, and
 * conclude compares the dates and reports. Each download goes through hop, which makes one request
 * at a time and calls the given handler once no redirect is left to follow. The two text members
 * carry results between the steps and are what listeners read on textsChanged, so changes to them
 * come before that signal. A check that has started ends in finished, unless the object is
 * destroyed while its message is open.
 */
#include "extras/UpdateCheck.h"

#include "extras/VersionDate.h"
#include "platform/Dialogs.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
const QString Happy = QStringLiteral(":)");
const QString Sad = QStringLiteral(":(");

// Applied to the configured address and to each redirect target, so a redirect cannot lead to
// file: or another scheme.
bool webScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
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
    // Strict mode rejects malformed text instead of repairing it. The tests below turn away text
    // that parses but names no server, such as "updates/tarn", which has no scheme and is
    // relative.
    QUrl url(locationText(text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !webScheme(url) || url.host().isEmpty())
        return {};
    // The two documents lie in the folder the address names, with or without its last "/".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    // A null string removes the part entirely; an empty one that is not null would leave a bare
    // "?" or "#".
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

bool UpdateCheck::locationSet() const
{
    return !locationText(m_location()).isEmpty();
}

void UpdateCheck::ChkUpd()
{
    // A call during a fetch is dropped without any signal, because the running check still uses
    // m_base and both texts.
    if (busy())
        return;
    const QString location = locationText(m_location());
    if (location.isEmpty()) {
        end(QStringLiteral("No update location is set.\r\nPut the address of the update folder under "
                           "\"Url\" in the section [Update] of the settings file TarnPlayer.ini."),
            Sad);
        return;
    }
    // Kept for the whole check, so both documents come from the same folder even if the setting
    // changes in between.
    m_base = baseUrl(location);
    if (m_base.isEmpty()) {
        end(QStringLiteral("The update location is not an http or https address."), Sad);
        return;
    }
    m_boxText = QStringLiteral("Checking For Update - Version");
    // A time-out keeps the held text, so without this a version from an earlier check could be
    // compared as if just fetched.
    m_versionText.clear();
    emit textsChanged();
    fetch(QStringLiteral("marl.ver"), &UpdateCheck::versionFetched);
}

// Each document gets a deadline of its own, so at the default 10000 ms the two together may take
// about 20 seconds. The name is resolved against m_base, whose final "/" matters: without it the
// last folder would be replaced by the name.
void UpdateCheck::fetch(const QString &name, void (UpdateCheck::*then)(Outcome, const QString &))
{
    // A whole fetch gets the time, its redirects included, not each silence: a server that
    // trickles bytes ends too.
    hop(m_base.resolved(QUrl(name)), 0, QDeadlineTimer(m_timeoutMs), then);
}

void UpdateCheck::hop(const QUrl &url, int redirects, QDeadlineTimer deadline,
    void (UpdateCheck::*then)(Outcome, const QString &))
{
    QNetworkRequest request(url);
    // Redirects are followed here, one request each, so that every hop is checked (only http
    // and https) and counted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A manager of its own for each request, gone with it: its connections go too, also one cut
    // off half-way (a head without end, a handshake that stalls), which a manager would keep.
    auto *network = new QNetworkAccessManager(this);
    QNetworkReply *reply = network->get(request);
    // Makes busy() true until the finished handler clears it; a redirect sets it again from within
    // that handler.
    m_reply = reply;
    // Why we aborted, if we did; the time-out is the one abort that sets nothing.
    auto aborted = std::make_shared<Outcome>(Outcome::TimedOut);
    // A redirect that used 3000 of 10000 ms leaves 7000 for the next request. The reply is the
    // timer's context, so the abort is dropped if the reply is gone first.
    QTimer::singleShot(int(qMax<qint64>(0, deadline.remainingTime())), reply, &QNetworkReply::abort);
    // The total is -1 while the length is unknown, so the received bytes are tested too; a
    // declared length over the limit stops the download early.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, aborted](qint64 received, qint64 total) {
        if (received > MaxBytes || total > MaxBytes) {
            *aborted = Outcome::TooLarge;
            reply->abort();
        }
    });
    connect(
        reply, &QNetworkReply::finished, this, [this, network, reply, aborted, redirects, deadline, then] {
            // Deferred because the reply belongs to this manager and is still emitting the signal
            // being handled, and it is read further down.
            network->deleteLater();
            // Cleared before the handler runs, since the handler may start the next fetch, which
            // sets m_reply anew.
            m_reply.clear();
            Outcome outcome = Outcome::Fetched;
            QString text;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            // Both aborts above end with this same error, so the shared value tells them apart.
            if (reply->error() == QNetworkReply::OperationCanceledError) {
                outcome = *aborted;
            } else if (reply->error() != QNetworkReply::NoError) {
                outcome = Outcome::Failed;
            } else if (status >= 300 && status < 400 && target.isValid() && !target.isEmpty()) {
                // The target may be relative, so it is resolved against the address just
                // requested.
                const QUrl next = reply->url().resolved(target);
                // The first request has redirects at 0, so five redirects are followed and a sixth
                // fails.
                if (!webScheme(next) || redirects >= MaxRedirects) {
                    outcome = Outcome::Failed;
                } else {
                    hop(next, redirects + 1, deadline, then);
                    return;
                }
            } else {
                // One byte past the limit is enough to tell: 4096 bytes are accepted, 4097 are too
                // large.
                const QByteArray body = reply->read(MaxBytes + 1);
                if (body.size() > MaxBytes)
                    outcome = Outcome::TooLarge;
                else
                    text = QString::fromUtf8(body);
            }
            (this->*then)(outcome, text);
        });
}

void UpdateCheck::versionFetched(Outcome outcome, const QString &text)
{
    switch (outcome) {
    case Outcome::Fetched:
        m_versionText = text;
        break;
    case Outcome::TimedOut:
        break; // the label keeps what it held
    case Outcome::Failed:
        // The check still goes on to the address document; the empty version is reported in
        // conclude.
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
    emit textsChanged();
    conclude();
}

void UpdateCheck::conclude()
{
    if (m_versionText.isEmpty() || m_boxText.isEmpty()) {
        end(QStringLiteral("Cannot connect to the internet."), Sad);
        return;
    }
    const std::optional<bool> newer = VersionDate::isNewer(m_versionText);
    // No value means unreadable. False means the same date or an older one, and ends the check
    // without a message.
    if (!newer) {
        end(QStringLiteral("The latest version published cannot be read as a version."), Sad);
        return;
    }
    if (*newer) {
        emit newerFound();
        end(QStringLiteral("You do not have the latest version.\r\n"
                           "Copy and paste the URL into your web browser to download the latest version."),
            Happy);
        return;
    }
    emit finished();
}

void UpdateCheck::end(const QString &message, const QString &title)
{
    // Other events may be handled while the message is open, and one of them may destroy this
    // object; no member may be touched afterwards without this test.
    const QPointer<UpdateCheck> alive(this);
    m_dialogs.message(message, title);
    if (alive)
        emit finished();
}
