/*
 * Shows a fixed-size About window that repaints itself in random colours and hides a small drag
 * game. The constructor lays out the controls, fits them to the title's font, centres the window
 * and starts a timer; each tick runs changeColours(), which draws the colours and the next
 * interval. Mouse events on the dragged picture go through eventFilter(), which turns a release
 * into a window position for dropAt(). Depending on where that lies, dropAt() shows the hidden
 * message, the next complaint or nothing.
 */
#include "extras/About.h"

#include "extras/Colours.h"
#include "extras/VersionDate.h"
#include "platform/Dialogs.h"
#include "window/Icons.h"
#include "window/OwnButtonClose.h"
#include "window/Twips.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {
QLabel *label(const QString &text, const QRect &geometry, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // Without this a QLabel guesses the format, and text that looks like markup would be rendered
    // as such.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setGeometry(geometry);
    return l;
}

QLabel *picture(const QPixmap &pixmap, const QRect &geometry, QWidget *parent)
{
    auto *p = new QLabel(parent);
    p->setPixmap(pixmap);
    p->setGeometry(geometry);
    return p;
}
} // namespace

About::About(Dialogs &dialogs, Random &random, const Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_dialogs(dialogs)
    , m_random(random)
    , m_complaints(random, clock)
{
    // close() also deletes the window, so it has to be created with new and its pointer not used
    // after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnlyThroughOwnButton(this);
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(Twips::toPx(10215), Twips::toPx(1965));
    titleLine = label(QString(), Twips::rect(0, 0, 10215, 735), this);
    QFont title(QStringLiteral("Liberation Serif")); // the metric twin of Times New Roman
    title.setStyleHint(QFont::Serif);
    title.setPointSize(24);
    titleLine->setFont(title);
    creatorCaption = label(QStringLiteral("Creator : "), Twips::rect(600, 960, 735, 255), this);
    creatorField
        = label(QStringLiteral("The Tarn Audio Player team"), Twips::rect(1560, 960, 2055, 255), this);
    websiteCaption = label(QStringLiteral("Website :"), Twips::rect(600, 1200, 735, 255), this);
    websiteField = label(QStringLiteral("www.example.org/tarn"), Twips::rect(1560, 1200, 2055, 255), this);
    emailCaption = label(QStringLiteral("Email :"), Twips::rect(600, 1440, 735, 255), this);
    emailField = label(QStringLiteral("tarn@example.org"), Twips::rect(1560, 1440, 2055, 255), this);
    const int side = Twips::toPx(480);
    draggedPicture = picture(Icons::programIcon().pixmap(side, side), Twips::rect(0, 840, 480, 480), this);
    targetPicture = picture(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(side, side),
        Twips::rect(3840, 840, 480, 480), this);
    // The picture is a plain QLabel, so the window watches its mouse events from outside instead
    // of subclassing it.
    draggedPicture->installEventFilter(this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(Twips::rect(7560, 840, 2655, 1095));
    connect(closeButton, &QPushButton::clicked, this, &About::pressClose);
    // The title's font is in points, the layout in pixels: where the font comes out taller than
    // its line (more dots per inch, no scaling), the line grows to the font's height and the rest
    // of the window moves down with it, rather than the tops of the letters being cut off.
    const int missing = titleLine->fontMetrics().height() - titleLine->height();
    // With a line of 49 pixels and a font that needs 60, missing is 11: the title line and the
    // window grow by 11 and the other controls move down by 11. The loop finds the controls as
    // direct children, so one created after this point would not be moved.
    if (missing > 0) {
        for (QWidget *control : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (control != titleLine)
                control->move(control->x(), control->y() + missing);
        titleLine->resize(titleLine->width(), titleLine->height() + missing);
        setFixedSize(width(), height() + missing);
    }
    // Comes after the height is final, because rect() supplies the half size that is subtracted to
    // centre the window.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    colourTimer.setInterval(1000);
    connect(&colourTimer, &QTimer::timeout, this, &About::changeColours);

    paintRandomColours();
    buildTexts();
    titleLine->setText(
        QStringLiteral("Tarn Audio Player") + QStringLiteral(" V ") + QLatin1String(VersionDate::Program));
    colourTimer.start();
}

void About::paintRandomColours()
{
    for (QWidget *control : std::initializer_list<QWidget *> { titleLine, creatorCaption, creatorField,
             websiteCaption, websiteField, emailCaption, emailField, closeButton })
        Colours::setBackground(control, Colours::draw(m_random));
    // One draw serves the window and both pictures, so that the pictures' squares blend into the
    // background, while each control above gets a draw of its own.
    const QColor back = Colours::draw(m_random);
    Colours::setBackground(this, back);
    Colours::setBackground(targetPicture, back);
    Colours::setBackground(draggedPicture, back);
}

void About::showNextText()
{
    const QString text = m_complaints.showNextText();
    m_dialogs.message(text);
}

void About::changeColours()
{
    // The timer repeats by itself, so it is stopped on every tick and started again only for a
    // visible window.
    colourTimer.stop();
    paintRandomColours();
    colourTimer.setInterval(Colours::drawInterval(m_random));
    // A hidden window stops changing colour until it is opened anew.
    if (isVisible())
        colourTimer.start();
}

void About::pressClose()
{
    colourTimer.stop();
    close();
}

void About::dropAt(const QPoint &windowPos)
{
    // A release outside the window ends the drag without any message.
    if (!rect().contains(windowPos))
        return;
    QWidget *target = childAt(windowPos);
    if (target == targetPicture) {
        // hit() takes the position from the target's own top left corner, in twips like the sizes:
        // with the target at (256, 56), a drop at (266, 61) becomes (10, 5) before the conversion.
        const QPoint at = targetPicture->mapFrom(this, windowPos);
        const auto twips = [](int px) { return double(Twips::fromPx(px)); };
        if (HiddenMessage::hit(twips(at.x()), twips(at.y()), twips(targetPicture->width()),
                twips(targetPicture->height()), twips(draggedPicture->width()),
                twips(draggedPicture->height())))
            m_dialogs.message(HiddenMessage::text(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Information);
        // A drop on the target that hit() rejects ends here in silence and does not fall through
        // to the next complaint.
        return;
    }
    // The background, a label, the button or the dragged picture itself (a plain click).
    showNextText();
}

bool About::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == draggedPicture) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragging = true;
            // A cursor made from a pixmap has its hot spot in the middle by default, so the
            // position passed to dropAt() is the centre of the picture being carried.
            QApplication::setOverrideCursor(QCursor(draggedPicture->pixmap()));
            return true;
        }
        // The second press of a double click arrives as MouseButtonDblClick and leaves m_dragging
        // false, so the release after it drops nothing and is passed on.
        if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
            m_dragging = false;
            // Done before dropAt(), which can put up a message that would otherwise appear under
            // the drag cursor.
            QApplication::restoreOverrideCursor();
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Qt sends the release to the widget that took the press, wherever the pointer is by
            // then. The position is therefore relative to the dragged picture, may be negative or
            // beyond its size, and has to be mapped to the window.
            dropAt(draggedPicture->mapTo(this, mouse->position().toPoint()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
