#pragma once

#include <QWidget>
#include <array>

class Core;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// The "Save/Save As" window: saves the list under its own name or a new one, and serves the
// List menu's New. Modeless; deleted when it closes. Its commands live in ListCommands.
class Saver : public QWidget
{
    Q_OBJECT
public:
    explicit Saver(Core &core, QWidget *parent = nullptr);

    void fillSavedLists();
    // The List menu's New: "Save" disabled, "Save As" chosen.
    void setForNew();
    void chooseSaveOption(int index);
    void takeClickedName(); // a click in the list names the list to save
    void saveClickedList(); // a double click in the list
    void pressOk(); // "Ok"
    void pressCancel(); // "Cancel"
    void saveChosenList();

    bool closing() const { return m_closing; }

    std::array<QRadioButton *, 2> saveOptions {};
    QGroupBox *saveAsFrame;
    QListWidget *savedLists;
    QLineEdit *nameBox;
    QPushButton *okButton;
    QPushButton *cancelButton;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finish();

    Core &m_core;
    bool m_closing = false;
};
