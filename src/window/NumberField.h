#pragma once

#include <QPixmap>
#include <QRawFont>
#include <QString>
#include <QWidget>

// A read-only box for a short number that changes many times a second (the position, the
// duration and the list count). It looks like a read-only line edit, but keeps its sunken panel
// as a picture and draws the digits from the font's glyphs without laying the text out again,
// and it paints all of its area, so that a new value repaints nothing behind it. A line edit
// spent several hundred microseconds on every change of the position.
class NumberField : public QWidget
{
    Q_OBJECT
public:
    explicit NumberField(QWidget *parent = nullptr);

    const QString &text() const { return m_text; }

public slots:
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void preparePanel();
    void drawText(QPainter &p);

    QString m_text;
    // The empty box, and where its text goes; made again after a change of size, font, palette
    // or style.
    QPixmap m_panel;
    QRect m_contents;
    int m_baseline = 0;
    QRawFont m_raw; // made again after a change of font
};
