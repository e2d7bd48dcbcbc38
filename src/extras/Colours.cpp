/*
 * Turns random draws into colours and timer intervals, and paints a control's background through
 * its palette. A colour takes three draws and an interval one, so results from a shared generator
 * depend on the order of calls. setBackground picks the palette role from the control's type and
 * changes that role alone.
 */
#include "extras/Colours.h"

#include "platform/Random.h"
#include "window/NumberField.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <cmath>

namespace Colours {

namespace {
int channel(Random &random)
{
    // In double, so that a draw just below 1 never rounds up to 256.
    return int(std::floor(double(random.next()) * 256));
}

QPalette::ColorRole backgroundRole(const QWidget *control)
{
    if (qobject_cast<const QAbstractButton *>(control) || qobject_cast<const QComboBox *>(control))
        return QPalette::Button;
    if (qobject_cast<const QAbstractScrollArea *>(control) || qobject_cast<const QLineEdit *>(control)
        || qobject_cast<const NumberField *>(control))
        return QPalette::Base;
    return QPalette::Window;
}
} // namespace

QColor draw(Random &random)
{
    // Named locals fix the order of the draws; as arguments of one call their order would be
    // unspecified.
    const int red = channel(random);
    const int green = channel(random);
    const int blue = channel(random);
    return QColor(red, green, blue);
}

int drawInterval(Random &random)
{
    // A draw of 0 gives 200, 0.5 gives 350 and one just below 1 gives 500.
    return int(std::floor(double(random.next()) * 301 + 200));
}

void setBackground(QWidget *control, const QColor &colour)
{
    const QPalette::ColorRole role = backgroundRole(control);
    QPalette p = control->palette();
    p.setColor(role, colour);
    control->setPalette(p);
    // Labels, frames and windows show their background only when they fill it.
    if (role == QPalette::Window && !control->autoFillBackground())
        control->setAutoFillBackground(true);
}

} // namespace Colours
