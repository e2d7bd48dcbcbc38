#include "extras/UpDater.h"

#include "extras/UpdateCheck.h"
#include "extras/VersionDate.h"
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
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    label->setGeometry(geometry);
    return label;
}
} // namespace

UpDater::UpDater(Dialogs &dialogs, std::function<QString()> location, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_check(new UpdateCheck(dialogs, std::move(location), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral(" "));
    setFixedSize(Twips::toPx(4815), Twips::toPx(2535));
    Label1 = plainLabel(QStringLiteral("Your Version :"), Twips::rect(0, 0, 1335, 255), this);
    Label2 = plainLabel(QString::fromLatin1(VersionDate::Program), Twips::rect(1320, 0, 3495, 255), this);
    Command1 = new QPushButton(QStringLiteral("Check For Update"), this);
    Command1->setGeometry(Twips::rect(0, 360, 4815, 615));
    Label3 = plainLabel(QStringLiteral("Latest Version :"), Twips::rect(0, 1080, 1335, 255), this);
    Label4 = plainLabel(QString(), Twips::rect(1320, 1080, 3495, 255), this);
    Label6 = plainLabel(QStringLiteral("URL :"), Twips::rect(0, 1320, 495, 255), this);
    Text1 = new QLineEdit(this);
    Text1->setGeometry(Twips::rect(0, 1560, 4815, 285));
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    Command2->setGeometry(Twips::rect(0, 1920, 4815, 615));
    connect(Command1, &QPushButton::clicked, this, &UpDater::ChkUpd);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(m_check, &UpdateCheck::textsChanged, this, &UpDater::syncTexts);
    connect(m_check, &UpdateCheck::newerFound, this, [this] {
        show();
        raise();
    });
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void UpDater::ChkUpd()
{
    m_check->ChkUpd();
}

void UpDater::syncTexts()
{
    Label4->setText(m_check->versionText());
    Text1->setText(m_check->boxText());
    // Show the start of a long address, not its end.
    Text1->setCursorPosition(0);
}
