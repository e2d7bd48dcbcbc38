/*
 * Shows the state of an update check in a small window and starts the check from a button. The
 * work is done by an UpdateCheck that the window owns as its child; its textsChanged signal leads
 * to syncTexts(), and its newerFound signal brings up the window, which may have been hidden until
 * then.
 */
#include "extras/UpDater.h"

#include "extras/UpdateCheck.h"
#include "extras/VersionDate.h"
#include "window/OwnButtonClose.h"
#include "window/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {
// Fetched text is shown as it is: never as rich text, never as a link.
QLabel *plainLabel(const QString &text, const QRect &geometry, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set before the text arrives: by default a label guesses the format, and text that looks like
    // markup would be drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    label->setGeometry(geometry);
    return label;
}
} // namespace

// The location is handed on as a function, not a string, so each check asks for it afresh.
UpDater::UpDater(Dialogs &dialogs, std::function<QString()> location, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_check(new UpdateCheck(dialogs, std::move(location), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnlyThroughOwnButton(this);
    setWindowTitle(QStringLiteral(" "));
    setFixedSize(Twips::toPx(4815), Twips::toPx(2535));
    yourVersionCaption = plainLabel(QStringLiteral("Your Version :"), Twips::rect(0, 0, 1335, 255), this);
    yourVersionField
        = plainLabel(QString::fromLatin1(VersionDate::Program), Twips::rect(1320, 0, 3495, 255), this);
    checkButton = new QPushButton(QStringLiteral("Check For Update"), this);
    checkButton->setGeometry(Twips::rect(0, 360, 4815, 615));
    latestVersionCaption
        = plainLabel(QStringLiteral("Latest Version :"), Twips::rect(0, 1080, 1335, 255), this);
    latestVersionField = plainLabel(QString(), Twips::rect(1320, 1080, 3495, 255), this);
    urlCaption = plainLabel(QStringLiteral("URL :"), Twips::rect(0, 1320, 495, 255), this);
    urlBox = new QLineEdit(this);
    urlBox->setGeometry(Twips::rect(0, 1560, 4815, 285));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(Twips::rect(0, 1920, 4815, 615));
    connect(checkButton, &QPushButton::clicked, this, &UpDater::checkForUpdate);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_check, &UpdateCheck::textsChanged, this, &UpDater::syncTexts);
    // Needed when the check was started without the window being shown, as at start-up.
    connect(m_check, &UpdateCheck::newerFound, this, [this] {
        show();
        raise();
    });
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void UpDater::checkForUpdate()
{
    m_check->checkForUpdate();
}

// Copies both texts at each change, so anything the user has typed into the box is overwritten by
// the check's next step.
void UpDater::syncTexts()
{
    latestVersionField->setText(m_check->versionText());
    urlBox->setText(m_check->boxText());
    // Show the start of a long address, not its end.
    urlBox->setCursorPosition(0);
}
