/*
 * Builds the window in which a list is saved and passes the user's choice on. The two options
 * decide through Options_Click whether the name box can be edited, a click in the list of files
 * fills it, and Ok or a double click ends in saveChosenList. The saving is left to m_core.lists,
 * whose answer decides whether the window closes. finish() sets m_closing before it calls close(),
 * and closeEvent accepts a close that finds the flag set.
 */
#include "window/Saver.h"

#include "playlist/ListCommands.h"
#include "session/Core.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int ExtensionLength = 4; // ".Npl"
}

Saver::Saver(Core &core, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , m_core(core)
{
    // Replaces the flags given to the base class: with CustomizeWindowHint only the title bar is
    // asked for, without a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Save/Save As"));

    // "Save" comes first in the tab order; neither option is chosen at first.
    Options[0] = new QRadioButton(QStringLiteral("Save"), this);
    Options[1] = new QRadioButton(QStringLiteral("Save As"), this);
    Frame1 = new QGroupBox(QStringLiteral("Save As"), this);
    File1 = new QListWidget(Frame1);
    File1->setSelectionMode(QAbstractItemView::SingleSelection);
    nameBox = new QLineEdit(Frame1);
    okButton = new QPushButton(QStringLiteral("Ok"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    auto *frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(File1);
    frameLayout->addWidget(nameBox);
    auto *layout = new QVBoxLayout(this);
    auto *options = new QHBoxLayout;
    options->addWidget(Options[0]);
    options->addWidget(Options[1]);
    layout->addLayout(options);
    layout->addWidget(Frame1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    // setChecked() does not send clicked, so setForNew has to call Options_Click itself.
    for (int i = 0; i < 2; ++i)
        connect(Options[i], &QRadioButton::clicked, this, [this, i] { Options_Click(i); });
    connect(File1, &QListWidget::itemClicked, this, &Saver::File1_Click);
    connect(File1, &QListWidget::itemDoubleClicked, this, &Saver::File1_DblClick);
    connect(okButton, &QPushButton::clicked, this, &Saver::okButton_Click);
    connect(cancelButton, &QPushButton::clicked, this, &Saver::cancelButton_Click);

    Form_Load();
    // At least 320 by 360 pixels. The size must be settled before move(), which centres the window
    // by its rect().
    setFixedSize(sizeHint().expandedTo(QSize(320, 360)));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Saver::Form_Load()
{
    File1->addItems(ListCommands::listFiles(m_core.state.homeFolder));
}

void Saver::setForNew()
{
    Options[0]->setEnabled(false);
    Options[1]->setChecked(true);
    Options_Click(1);
}

void Saver::Options_Click(int)
{
    // The index is not used, the button's state decides: as long as "Save" is not chosen, the name
    // box is open for typing and starts empty.
    const bool save = Options[0]->isChecked();
    Frame1->setEnabled(!save);
    File1->setEnabled(!save);
    nameBox->setEnabled(!save);
    nameBox->setText(save ? m_core.state.currentListPath : QString());
}

void Saver::File1_Click()
{
    // Cuts the extension off: "Jazz.Npl" has 8 characters and gives "Jazz". qMin keeps the cut
    // within a shorter text, as chopped() must not be asked for more than there is.
    if (const QListWidgetItem *item = File1->currentItem())
        nameBox->setText(item->text().chopped(qMin(ExtensionLength, int(item->text().size()))));
}

void Saver::File1_DblClick()
{
    saveChosenList();
}

void Saver::okButton_Click()
{
    saveChosenList();
}

void Saver::saveChosenList()
{
    using Option = ListCommands::SaveOption;
    const Option option = Options[1]->isChecked() ? Option::SaveAs
        : Options[0]->isChecked()                 ? Option::Save
                                                  : Option::None;
    // On false the window stays open with its entries as they are.
    if (!m_core.lists->saveChosenList(option, Options[0]->isEnabled(), nameBox->text()))
        return;
    Options[0]->setEnabled(true);
    finish();
}

void Saver::cancelButton_Click()
{
    m_core.lists->cancelSave();
    finish();
}

void Saver::finish()
{
    m_closing = true;
    close();
}

void Saver::closeEvent(QCloseEvent *event)
{
    // Closed by the program (its own commands, the orderly end): close.
    if (m_closing || !event->spontaneous()) {
        // A close() from elsewhere has not been through finish(), so the flag that closing()
        // reports is set here as well.
        m_closing = true;
        event->accept();
        return;
    }
    // Closed by the window manager: as Cancel, so that the main window comes back.
    event->ignore();
    cancelButton_Click();
}
