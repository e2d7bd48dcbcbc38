#pragma once

#include <QWidget>

class Core;
class QLabel;
class QLineEdit;
class QPushButton;

// The Find window: a search text and Find, Find Next and Close. Modeless; the main window
// stays usable while it is open.
class Searcher : public QWidget
{
    Q_OBJECT
public:
    Searcher(Core &core, QWidget *parent);

    // Shows parent's Find window, making it the first time.
    static Searcher *open(Core &core, QWidget *parent);
    // parent's Find window while it is open (shown or hidden in the tray), else null.
    static Searcher *current(QWidget *parent);

    void pressClose();
    void pressFind();
    void pressFindNext();

    QLabel *searchCaption = nullptr;
    QLineEdit *searchBox = nullptr;
    QPushButton *closeButton = nullptr; // Close
    QPushButton *findButton = nullptr; // Find
    QPushButton *findNextButton = nullptr; // Find Next

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void findNext();

    bool m_closed = false;
    Core &m_core;
};
