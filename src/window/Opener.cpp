/*
 * Shows a small window in which the user opens one of the lists found in the home folder, names a
 * new one, or cancels. The choice goes to the core's list commands, and the window closes when
 * they report success; otherwise it stays for another try.
 */
#include "window/Opener.h"

#include "playlist/ListCommands.h"
#include "session/Core.h"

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
    // Qt deletes the window after an accepted close, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Open"));

    File1 = new QListWidget(this);
    File1->setSelectionMode(QAbstractItemView::SingleSelection);
    openButton = new QPushButton(QStringLiteral("Open"), this);
    newNameLabel = new QLabel(QStringLiteral("Enter name for new file :"), this);
    nameBox = new QLineEdit(this);
    createButton = new QPushButton(QStringLiteral("Create New File"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(File1);
    layout->addWidget(openButton);
    layout->addWidget(newNameLabel);
    layout->addWidget(nameBox);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(createButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(openButton, &QPushButton::clicked, this, &Opener::openButton_Click);
    connect(File1, &QListWidget::itemDoubleClicked, this, &Opener::File1_DblClick);
    connect(createButton, &QPushButton::clicked, this, &Opener::createButton_Click);
    connect(cancelButton, &QPushButton::clicked, this, &Opener::cancelButton_Click);

    // Must come before the count and the size hint below. It calls openerOpened() while the
    // constructor still runs, so the creator has no pointer to this window yet.
    Form_Load();
    // With no list to choose, a name for the first one is what the user types next.
    if (File1->count() == 0)
        nameBox->setFocus();
    // The larger value wins in each direction: a hint of 280 by 400 gives 320 by 400.
    setFixedSize(sizeHint().expandedTo(QSize(320, 360)));
    // Needs the final size from the line above. On an available area of 1920 by 1040 at 0,0, a
    // window of 320 by 360 goes to 959 - 159 = 800 and 519 - 179 = 340.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Opener::Form_Load()
{
    File1->addItems(ListCommands::listFiles(m_core.state.homeFolder));
    m_core.lists->openerOpened();
}

// Works one way: true changes nothing, so a disabled Cancel stays disabled. closeEvent() reads the
// same button state.
void Opener::setCancelEnabled(bool enabled)
{
    if (!enabled)
        cancelButton->setEnabled(false);
}

void Opener::openChosenList()
{
    // The current item can be unselected, for example after a Ctrl click on it, so both are
    // checked; with nothing selected the call does nothing.
    const QListWidgetItem *item = File1->currentItem();
    if (item && item->isSelected() && m_core.lists->openChosenList(item->text()))
        finish();
}

void Opener::openButton_Click()
{
    openChosenList();
}

void Opener::File1_DblClick()
{
    openChosenList();
}

void Opener::createButton_Click()
{
    // The name is passed on as typed; on false the window and the typed text stay.
    if (m_core.lists->createNewList(nameBox->text()))
        finish();
}

void Opener::cancelButton_Click()
{
    m_core.lists->cancelOpen();
    finish();
}

void Opener::finish()
{
    m_closing = true;
    close();
}

void Opener::closeEvent(QCloseEvent *event)
{
    // Closed by the program (its own commands, the orderly end): close.
    if (m_closing || !event->spontaneous()) {
        // Set here too for a close() that did not come through finish(), so a later close event is
        // accepted whatever its origin.
        m_closing = true;
        event->accept();
        return;
    }
    // Closed by the window manager: as Cancel when Cancel is allowed, else the window stays
    // until a list is opened or created.
    event->ignore();
    if (cancelButton->isEnabled())
        cancelButton_Click();
}
