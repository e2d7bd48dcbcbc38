/*
 * Paints the program mark and three date pictures with QPainter onto transparent square pixmaps.
 * Shapes are given as fractions of the side, so one set of numbers serves any size. Later shapes
 * cover earlier ones, which makes the drawing order part of the picture. QPixmap needs a
 * QGuiApplication to exist first.
 */
#include "window/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace Icons {

namespace {
// A dark lake (a tarn) under a note: the program's mark.
void drawMark(QPainter &p, int s)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x3b, 0x53));
    p.drawEllipse(QRectF(s * 0.05, s * 0.55, s * 0.9, s * 0.4));
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.drawEllipse(QRectF(s * 0.28, s * 0.42, s * 0.22, s * 0.17));
    // The stem starts at 0.45, inside the head that ends at 0.50, so the two join without a gap;
    // the bar on top shares its left edge and runs on to 0.71.
    p.fillRect(QRectF(s * 0.45, s * 0.08, s * 0.06, s * 0.44), QColor(0xf2, 0xc1, 0x4e));
    p.fillRect(QRectF(s * 0.45, s * 0.08, s * 0.26, s * 0.08), QColor(0xf2, 0xc1, 0x4e));
}
} // namespace

QPixmap programLogo(int size)
{
    QPixmap pm(size, size);
    // A new pixmap's contents are undefined until filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawMark(p, size);
    return pm;
}

QPixmap dateLogo(int which, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (which) {
    case 0: { // 25 March: a spring flower
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe8, 0x7e, 0xa1));
        // Five petals 72 degrees apart close the circle. Each is drawn straight up from the
        // centre, and save and restore keep one turn from adding to the next.
        for (int i = 0; i < 5; ++i) {
            p.save();
            p.translate(s / 2, s / 2);
            p.rotate(i * 72);
            p.drawEllipse(QRectF(-s * 0.12, -s * 0.42, s * 0.24, s * 0.3));
            p.restore();
        }
        // Drawn after the petals; its radius of 0.12 is just where their inner ends lie.
        p.setBrush(QColor(0xf7, 0xd3, 0x3c));
        p.drawEllipse(QRectF(s * 0.38, s * 0.38, s * 0.24, s * 0.24));
        break;
    }
    case 1: { // 25 December: a fir tree with a star
        QPainterPath tree;
        tree.moveTo(s * 0.5, s * 0.1);
        tree.lineTo(s * 0.85, s * 0.8);
        tree.lineTo(s * 0.15, s * 0.8);
        tree.closeSubpath();
        p.fillPath(tree, QColor(0x2e, 0x7d, 0x32));
        p.fillRect(QRectF(s * 0.44, s * 0.8, s * 0.12, s * 0.15), QColor(0x6d, 0x4c, 0x41));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xd5, 0x4f));
        // The star is a plain disc centred at 0.12, over the tree's tip at 0.1.
        p.drawEllipse(QRectF(s * 0.42, s * 0.04, s * 0.16, s * 0.16));
        break;
    }
    // Also taken for any number other than 0 and 1.
    default: { // 1 January: fireworks
        // The pen grows with the picture: 2 pixels wide at size 32.
        p.setPen(QPen(QColor(0xff, 0x70, 0x43), s / 16.0));
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(s / 2, s / 2);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, s * 0.12), QPointF(0, s * 0.42));
            p.restore();
        }
        break;
    }
    }
    return pm;
}

QIcon programIcon()
{
    QIcon icon;
    // Each size is drawn afresh instead of scaled, so the small icons keep clean shapes.
    for (int size : { 16, 24, 32, 48, 64, 128 })
        icon.addPixmap(programLogo(size));
    return icon;
}

} // namespace Icons
