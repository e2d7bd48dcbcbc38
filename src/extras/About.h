#pragma once

#include "extras/Complaints.h"

#include <QTimer>
#include <QWidget>

class Clock;
class Dialogs;
class QLabel;
class QPushButton;
class Random;

// The About window: the program's name, version and makers, in colours that change a few
// times a second. Dragging the left picture onto the window makes it complain; dropping it on
// the middle of the right picture shows a hidden message. Closing it destroys it.
class About : public QWidget
{
    Q_OBJECT
public:
    About(Dialogs &dialogs, Random &random, const Clock &clock, QWidget *parent = nullptr);

    void paintRandomColours();
    void buildTexts() { m_complaints.buildTexts(); }
    void showNextText();
    void changeColours();
    void pressClose();
    // The left picture dropped at a point of the window (its own coordinates); a point outside
    // the window drops it nowhere.
    void dropAt(const QPoint &windowPos);

    const Complaints &complaints() const { return m_complaints; }

    QLabel *titleLine = nullptr; // title and version
    QLabel *creatorCaption = nullptr;
    QLabel *creatorField = nullptr; // creator
    QLabel *websiteCaption = nullptr;
    QLabel *websiteField = nullptr; // web site
    QLabel *emailCaption = nullptr;
    QLabel *emailField = nullptr; // e-mail
    QLabel *draggedPicture = nullptr; // the picture that can be dragged
    QLabel *targetPicture = nullptr; // the hidden message's target
    QPushButton *closeButton = nullptr;
    QTimer colourTimer;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Dialogs &m_dialogs;
    Random &m_random;
    Complaints m_complaints;
    bool m_dragging = false;
};
