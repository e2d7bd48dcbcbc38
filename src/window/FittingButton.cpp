#include "window/FittingButton.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
// Smaller than this, a caption is no longer worth reading: the last try, shown as it comes.
constexpr double SmallestPoints = 5.0;

// Greedy breaking between words: as many words on each line as its width allows.
QStringList breakLines(const QString &caption, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

bool fits(const QStringList &lines, const QFontMetrics &metrics, const QSize &room)
{
    for (const QString &line : lines)
        if (metrics.horizontalAdvance(line) > room.width())
            return false;
    return int(lines.size()) * metrics.height() <= room.height();
}
} // namespace

FittingButton::Fit FittingButton::fit(const QString &caption, const QFont &font, const QSize &room)
{
    QFont tried = font;
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    for (double size = points; size >= SmallestPoints; size -= 0.5) {
        tried.setPointSizeF(size);
        const QFontMetrics metrics(tried);
        // One line if it fits, else broken to the width: the fewest lines at this size.
        if (fits({ caption }, metrics, room))
            return { tried, { caption } };
        const QStringList lines = breakLines(caption, metrics, room.width());
        if (fits(lines, metrics, room))
            return { tried, lines };
    }
    return { tried, breakLines(caption, QFontMetrics(tried), room.width()) };
}

QRect FittingButton::captionRoom() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

FittingButton::Fit FittingButton::currentFit() const
{
    return fit(text(), font(), captionRoom().size());
}

void FittingButton::paintEvent(QPaintEvent *)
{
    const Fit f = currentFit();
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = f.lines.join(QLatin1Char('\n'));
    option.fontMetrics = QFontMetrics(f.font);
    painter.setFont(f.font);
    painter.drawControl(QStyle::CE_PushButton, option);
}
