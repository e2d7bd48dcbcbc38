#pragma once

#include <QDialog>

class Core;
class QListWidget;
class QPushButton;

// "Ban Controls": shows the ban list and takes selected songs off it. Filled when it opens and
// after its own Remove; it does not follow changes made elsewhere while it is open.
class BanFrm : public QDialog
{
    Q_OBJECT
public:
    explicit BanFrm(Core &core, QWidget *parent = nullptr);

    void fillBanList();
    void pressRemove();
    void pressClose();

    QListWidget *bannedSongs = nullptr;
    QPushButton *removeButton = nullptr; // "Remove Song From Ban List"
    QPushButton *closeButton = nullptr; // "Close"

private:
    Core &m_core;
};
