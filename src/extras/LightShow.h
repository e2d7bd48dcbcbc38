#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class Random;

// Random background colours on the main window's controls, a few times a second while it is
// on. Off keeps the colours of the last step.
class LightShow : public QObject
{
    Q_OBJECT
public:
    static constexpr int FirstIntervalMs = 10;

    // controls: the controls to colour, in the order they draw their colours.
    LightShow(Random &random, QList<QWidget *> controls, QObject *parent = nullptr);

    bool isOn() const { return colourTimer.isActive(); }
    void setOn(bool on);
    void paintNextColours();

    QTimer colourTimer;

private:
    Random &m_random;
    QList<QPointer<QWidget>> m_controls;
};
