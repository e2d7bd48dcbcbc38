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

    void Form_Load();
    void openButton_Click(); // "Open"
    void File1_DblClick();
    void createButton_Click(); // "Create New File"
    void cancelButton_Click(); // "Cancel"
    void openChosenList();

    // "Cancel" is disabled while no list could be loaded; once disabled it stays so.
    void setCancelEnabled(bool enabled);
    // True once a command has closed the window (it is deleted soon after).
    bool closing() const { return m_closing; }

    QListWidget *File1;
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
