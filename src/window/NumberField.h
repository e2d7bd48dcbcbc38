#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRawFont>
#include <QString>
#include <QWidget>

#include <array>

// A read-only box for a short number that changes many times a second (the position, the
// duration and the list count). It looks like a read-only line edit, but is far cheaper to
// keep current: a line edit laid its text out anew and repainted the frame behind it on every
// change of the position, which cost more than playing the song.
// - text() is always the last value set; the box repaints at most once in RepaintIntervalMs,
//   and shows the last value at most one and a half times that later. The position changes on
//   every playback tick, faster than anyone reads four decimals; four pictures a second show
//   it run, as the playback tick in plain playback paints it.
// - Out of sight (the box or its window hidden, or the window minimised) a change is only kept:
//   nothing is painted or timed until the box can be seen again.
// - The sunken panel is kept as a picture, the glyphs and advances of plain ASCII characters
//   are looked up once per font, and the box paints all of its area, so nothing behind it is
//   repainted.
class NumberField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RepaintIntervalMs = 250;

    explicit NumberField(QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // True while the box can be seen: shown, in a window that is shown and not minimised.
    bool watched() const { return m_watched; }

public slots:
    void setText(const QString &text);

signals:
    void watchedChanged(bool watched);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void updateWatched();

    struct Glyph
    {
        quint32 index = 0; // 0: not looked up yet, or the face lacks it
        qreal advance = 0;
    };

    void preparePanel();
    void drawText(QPainter &p);

    QString m_text;
    bool m_watched = false;
    // The window whose state tells whether the box can be seen.
    QWidget *m_window = nullptr;
    QElapsedTimer m_sincePaint;
    QBasicTimer m_repaintLater;
    // The empty box, and where its text goes; made again after a change of size, font, palette
    // or style.
    QPixmap m_panel;
    QRect m_contents;
    int m_baseline = 0;
    // Made again after a change of font.
    QRawFont m_raw;
    std::array<Glyph, 128> m_ascii {};
};
