#pragma once

#include <QFont>
#include <QPushButton>
#include <QStringList>

// A push button whose caption always shows whole: where the window makes the button too narrow
// for the caption on one line in the button's font, the caption breaks between words onto more
// lines and, where it must, takes a smaller font. text() stays the caption as given.
class FittingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

    struct Fit
    {
        QFont font;
        QStringList lines;
    };
    // The largest font, not above the button's own, and then the fewest lines at which every line
    // fits the room's width and all of them its height.
    static Fit fit(const QString &caption, const QFont &font, const QSize &room);

    // The area the style leaves for the caption, and the caption as it is drawn there now.
    QRect captionRoom() const;
    Fit currentFit() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
