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

    void checkForUpdate();
    UpdateCheck &check() { return *m_check; }

    QLabel *yourVersionCaption = nullptr;
    QLabel *yourVersionField = nullptr; // our version
    QPushButton *checkButton = nullptr; // "Check For Update"
    QLabel *latestVersionCaption = nullptr;
    QLabel *latestVersionField = nullptr; // the published version, as fetched
    QLabel *urlCaption = nullptr;
    QLineEdit *urlBox = nullptr; // progress, then the download address
    QPushButton *closeButton = nullptr; // "Close"

private:
    void syncTexts();

    UpdateCheck *m_check;
};
