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

    void Form_Load();
    // The List menu's New: "Save" disabled, "Save As" chosen.
    void setForNew();
    void Options_Click(int index);
    void File1_Click();
    void File1_DblClick();
    void okButton_Click(); // "Ok"
    void cancelButton_Click(); // "Cancel"
    void saveChosenList();

    bool closing() const { return m_closing; }

    std::array<QRadioButton *, 2> Options {};
    QGroupBox *Frame1;
    QListWidget *File1;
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
