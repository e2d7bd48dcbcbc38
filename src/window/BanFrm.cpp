/*
 * Lists the banned songs and removes the selected ones through the Core's ban object. The list is
 * filled from state.bannedSongs in order, so a row number is also the entry's index there, and
 * that is what removal passes on.
 */
#include "window/BanFrm.h"

#include "banlist/BanList.h"
#include "session/Core.h"
#include "window/OwnButtonClose.h"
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
    closeOnlyThroughOwnButton(this);
    // A fixed border without minimize, maximize or close box.
    setFixedSize(Twips::toPx(6600), Twips::toPx(5400));
    List1 = new QListWidget(this);
    List1->setGeometry(Twips::rect(120, 120, 6360, 4440));
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setUniformItemSizes(true);
    removeButton = new QPushButton(QStringLiteral("Remove Song From Ban List"), this);
    removeButton->setGeometry(Twips::rect(120, 4680, 3600, 495));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(Twips::rect(3840, 4680, 2640, 495));
    connect(removeButton, &QPushButton::clicked, this, &BanFrm::removeButton_Click);
    connect(closeButton, &QPushButton::clicked, this, &BanFrm::closeButton_Click);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Comes last because filling needs List1 to exist.
    Form_Load();
}

void BanFrm::Form_Load()
{
    fillBanList();
}

void BanFrm::fillBanList()
{
    // addItems() appends, so without this a refill would show the entries twice.
    List1->clear();
    // An empty entry shows as an empty line.
    List1->addItems(m_core.state.bannedSongs);
}

void BanFrm::removeButton_Click()
{
    QList<int> rows;
    // The indexes come in no promised order, and with nothing selected rows stays empty.
    for (const QModelIndex &i : List1->selectionModel()->selectedIndexes())
        rows.append(i.row());
    m_core.ban->removeEntries(rows);
    // Removal shifts the later entries: once row 2 is gone, the old row 3 is row 2. Refilling
    // makes rows and indexes agree again, and drops the selection.
    fillBanList();
}

void BanFrm::closeButton_Click()
{
    close();
}
