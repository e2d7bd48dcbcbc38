#include "extras/LightShow.h"

#include "extras/Colours.h"

LightShow::LightShow(Random &random, QList<QWidget *> controls, QObject *parent)
    : QObject(parent)
    , m_random(random)
{
    for (QWidget *c : controls)
        m_controls.append(c);
    colourTimer.setInterval(FirstIntervalMs);
    connect(&colourTimer, &QTimer::timeout, this, &LightShow::paintNextColours);
}

void LightShow::setOn(bool on)
{
    // The interval stays as the last step left it.
    if (on)
        colourTimer.start();
    else
        colourTimer.stop();
}

void LightShow::paintNextColours()
{
    for (const QPointer<QWidget> &c : m_controls) {
        // Three draws per control even if one has gone, so the sequence stays the same.
        const QColor colour = Colours::draw(m_random);
        if (c)
            Colours::setBackground(c, colour);
    }
    colourTimer.setInterval(Colours::drawInterval(m_random));
}
