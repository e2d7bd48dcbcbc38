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
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Save/Save As"));

    // "Save" comes first in the tab order; neither option is chosen at first.
    saveOptions[0] = new QRadioButton(QStringLiteral("Save"), this);
    saveOptions[1] = new QRadioButton(QStringLiteral("Save As"), this);
    saveAsFrame = new QGroupBox(QStringLiteral("Save As"), this);
    savedLists = new QListWidget(saveAsFrame);
    savedLists->setSelectionMode(QAbstractItemView::SingleSelection);
    nameBox = new QLineEdit(saveAsFrame);
    okButton = new QPushButton(QStringLiteral("Ok"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    auto *frameLayout = new QVBoxLayout(saveAsFrame);
    frameLayout->addWidget(savedLists);
    frameLayout->addWidget(nameBox);
    auto *layout = new QVBoxLayout(this);
    auto *options = new QHBoxLayout;
    options->addWidget(saveOptions[0]);
    options->addWidget(saveOptions[1]);
    layout->addLayout(options);
    layout->addWidget(saveAsFrame);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    for (int i = 0; i < 2; ++i)
        connect(saveOptions[i], &QRadioButton::clicked, this, [this, i] { chooseSaveOption(i); });
    connect(savedLists, &QListWidget::itemClicked, this, &Saver::takeClickedName);
    connect(savedLists, &QListWidget::itemDoubleClicked, this, &Saver::saveClickedList);
    connect(okButton, &QPushButton::clicked, this, &Saver::pressOk);
    connect(cancelButton, &QPushButton::clicked, this, &Saver::pressCancel);

    fillSavedLists();
    setFixedSize(sizeHint().expandedTo(QSize(320, 360)));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Saver::fillSavedLists()
{
    savedLists->addItems(ListCommands::listFiles(m_core.state.homeFolder));
}

void Saver::setForNew()
{
    saveOptions[0]->setEnabled(false);
    saveOptions[1]->setChecked(true);
    chooseSaveOption(1);
}

void Saver::chooseSaveOption(int)
{
    const bool save = saveOptions[0]->isChecked();
    saveAsFrame->setEnabled(!save);
    savedLists->setEnabled(!save);
    nameBox->setEnabled(!save);
    nameBox->setText(save ? m_core.state.currentListPath : QString());
}

void Saver::takeClickedName()
{
    if (const QListWidgetItem *item = savedLists->currentItem())
        nameBox->setText(item->text().chopped(qMin(ExtensionLength, int(item->text().size()))));
}

void Saver::saveClickedList()
{
    saveChosenList();
}

void Saver::pressOk()
{
    saveChosenList();
}

void Saver::saveChosenList()
{
    using Option = ListCommands::SaveOption;
    const Option option = saveOptions[1]->isChecked() ? Option::SaveAs
        : saveOptions[0]->isChecked()                 ? Option::Save
                                                      : Option::None;
    if (!m_core.lists->saveChosenList(option, saveOptions[0]->isEnabled(), nameBox->text()))
        return;
    saveOptions[0]->setEnabled(true);
    finish();
}

void Saver::pressCancel()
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
        m_closing = true;
        event->accept();
        return;
    }
    // Closed by the window manager: as Cancel, so that the main window comes back.
    event->ignore();
    pressCancel();
}
