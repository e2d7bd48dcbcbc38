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
    bannedSongs = new QListWidget(this);
    bannedSongs->setGeometry(Twips::rect(120, 120, 6360, 4440));
    bannedSongs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    bannedSongs->setUniformItemSizes(true);
    removeButton = new QPushButton(QStringLiteral("Remove Song From Ban List"), this);
    removeButton->setGeometry(Twips::rect(120, 4680, 3600, 495));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(Twips::rect(3840, 4680, 2640, 495));
    connect(removeButton, &QPushButton::clicked, this, &BanFrm::pressRemove);
    connect(closeButton, &QPushButton::clicked, this, &BanFrm::pressClose);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    fillBanList();
}

void BanFrm::fillBanList()
{
    bannedSongs->clear();
    // An empty entry shows as an empty line.
    bannedSongs->addItems(m_core.state.bannedSongs);
}

void BanFrm::pressRemove()
{
    QList<int> rows;
    for (const QModelIndex &i : bannedSongs->selectionModel()->selectedIndexes())
        rows.append(i.row());
    m_core.ban->removeEntries(rows);
    fillBanList();
}

void BanFrm::pressClose()
{
    close();
}
