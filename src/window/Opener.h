#pragma once

#include <QWidget>

class Core;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The "Open" window: opens a list of the home folder or creates a new one. Modeless; it is
// deleted when it closes, so every opening starts afresh. Its commands live in ListCommands.
class Opener : public QWidget
{
    Q_OBJECT
public:
    explicit Opener(Core &core, QWidget *parent = nullptr);

    // Fills the list of saved lists, and tells the list commands that the window opened.
    void fillSavedLists();
    void pressOpen(); // "Open"
    void openClickedList(); // a double click in the list
    void pressCreate(); // "Create New File"
    void pressCancel(); // "Cancel"
    void openChosenList();

    // "Cancel" is disabled while no list could be loaded; once disabled it stays so.
    void setCancelEnabled(bool enabled);
    // True once a command has closed the window (it is deleted soon after).
    bool closing() const { return m_closing; }

    QListWidget *savedLists;
    QPushButton *openButton;
    QLabel *newNameLabel;
    QLineEdit *nameBox;
    QPushButton *createButton;
    QPushButton *cancelButton;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finish();

    Core &m_core;
    bool m_closing = false;
};
