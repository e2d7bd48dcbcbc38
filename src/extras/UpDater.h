#pragma once

#include <QWidget>
#include <functional>

class Dialogs;
class QLabel;
class QLineEdit;
class QPushButton;
class UpdateCheck;

// The update window: the program's version, the button that runs the check, the published
// version and the download address. Closing it destroys it.
class UpDater : public QWidget
{
    Q_OBJECT
public:
    UpDater(Dialogs &dialogs, std::function<QString()> location, QWidget *parent = nullptr);

    void ChkUpd();
    UpdateCheck &check() { return *m_check; }

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr; // our version
    QPushButton *Command1 = nullptr; // "Check For Update"
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr; // the published version, as fetched
    QLabel *Label6 = nullptr;
    QLineEdit *Text1 = nullptr; // progress, then the download address
    QPushButton *Command2 = nullptr; // "Close"

private:
    void syncTexts();

    UpdateCheck *m_check;
};
