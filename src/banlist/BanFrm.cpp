/*
 * Shows the ban list in a dialog and removes the entries the user selects. The constructor builds
 * the fixed layout, places the window in the middle of the primary screen and fills the list
 * through Form_Load(). A row number is also the entry's position in the shared ban list, so
 * Command1_Click() can pass the selected rows straight on for removal.
 */
#include "banlist/BanFrm.h"

#include "app/Core.h"
#include "banlist/BanList.h"
#include "window/Twips.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

BanFrm::BanFrm(Core &core, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_core(core)
{
    setWindowTitle(QStringLiteral("Ban Controls"));
    // A fixed border without minimize, maximize or close box.
    setFixedSize(Twips::toPx(6600), Twips::toPx(5400));
    List1 = new QListWidget(this);
    List1->setGeometry(Twips::rect(120, 120, 6360, 4440));
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setUniformItemSizes(true);
    Command1 = new QPushButton(QStringLiteral("Remove Song From Ban List"), this);
    Command1->setGeometry(Twips::rect(120, 4680, 3600, 495));
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    Command2->setGeometry(Twips::rect(3840, 4680, 2640, 495));
    connect(Command1, &QPushButton::clicked, this, &BanFrm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &BanFrm::Command2_Click);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Form_Load();
}

void BanFrm::Form_Load()
{
    LdBnLst();
}

void BanFrm::LdBnLst()
{
    List1->clear();
    // An empty entry shows as an empty line.
    List1->addItems(m_core.state.BanList);
}

void BanFrm::Command1_Click()
{
    QList<int> rows;
    for (const QModelIndex &i : List1->selectionModel()->selectedIndexes())
        rows.append(i.row());
    m_core.ban->removeEntries(rows);
    // Removal moves the last entry into the freed place, so the rows must be filled anew: taking
    // row 1 from A, B, C, D leaves A, D, C.
    LdBnLst();
}

void BanFrm::Command2_Click()
{
    close();
}
