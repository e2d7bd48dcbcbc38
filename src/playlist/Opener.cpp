/*
 * Shows a dialog that picks an existing list or creates a new one, leaving the work itself to
 * ListCommands. The window closes through finish() once ListCommands reports success, or after
 * Cancel; when opening or creating fails it stays up for another try. The Cancel button's enabled
 * state also decides whether the window manager may close the dialog.
 */
#include "playlist/Opener.h"

#include "app/Core.h"
#include "playlist/ListCommands.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

Opener::Opener(Core &core, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , m_core(core)
{
    // Fixed border, no minimize, maximize or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Closing destroys the object, so nobody may keep using a pointer to it after finish().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Open"));

    File1 = new QListWidget(this);
    File1->setSelectionMode(QAbstractItemView::SingleSelection);
    Command1 = new QPushButton(QStringLiteral("Open"), this);
    Label1 = new QLabel(QStringLiteral("Enter name for new file :"), this);
    Text1 = new QLineEdit(this);
    Command3 = new QPushButton(QStringLiteral("Create New File"), this);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(File1);
    layout->addWidget(Command1);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command3);
    buttons->addWidget(Command2);
    layout->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, &Opener::Command1_Click);
    connect(File1, &QListWidget::itemDoubleClicked, this, &Opener::File1_DblClick);
    connect(Command3, &QPushButton::clicked, this, &Opener::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &Opener::Command2_Click);

    // Filled before the size is fixed and the window is placed: the move below takes half the
    // final size from rect() to centre the window.
    Form_Load();
    setFixedSize(sizeHint().expandedTo(QSize(320, 360)));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Opener::Form_Load()
{
    File1->addItems(ListCommands::listFiles(m_core.state.HomeDir));
    m_core.lists->openerOpened();
}

void Opener::setCancelEnabled(bool enabled)
{
    // This only ever switches Cancel off; passing true leaves the button as it is, so a disabled
    // Cancel is not brought back here.
    if (!enabled)
        Command2->setEnabled(false);
}

void Opener::ChngFile()
{
    const QListWidgetItem *item = File1->currentItem();
    // The current item can be unselected, as the two are separate in Qt, so both are checked. With
    // nothing chosen the click does nothing.
    if (item && item->isSelected() && m_core.lists->ChngFile(item->text()))
        finish();
}

void Opener::Command1_Click()
{
    ChngFile();
}

void Opener::File1_DblClick()
{
    ChngFile();
}

void Opener::Command3_Click()
{
    if (m_core.lists->CreateNewFile(Text1->text()))
        finish();
}

void Opener::Command2_Click()
{
    m_core.lists->OpenerCancel();
    finish();
}

void Opener::finish()
{
    // Set before close() so that closeEvent accepts the event even while Cancel is disabled.
    m_closing = true;
    close();
}

void Opener::closeEvent(QCloseEvent *event)
{
    // Closed by the program (its own commands, the orderly end): close.
    if (m_closing || !event->spontaneous()) {
        m_closing = true;
        event->accept();
        return;
    }
    // Closed by the window manager: as Cancel when Cancel is allowed, else the window stays
    // until a list is opened or created.
    event->ignore();
    if (Command2->isEnabled())
        Command2_Click();
}
