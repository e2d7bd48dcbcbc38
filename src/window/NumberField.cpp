#include "window/NumberField.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimerEvent>

namespace {
// The gap a line edit leaves between its contents' edge and its text.
constexpr int HorizontalMargin = 2;
constexpr int VerticalMargin = 1;
} // namespace

NumberField::NumberField(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NumberField::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (!m_watched)
        return; // painted when it can be seen again
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : RepaintIntervalMs;
    if (since >= RepaintIntervalMs) {
        // Painted at once: a queued update would cost the event loop another round.
        m_repaintLater.stop();
        repaint();
    } else if (!m_repaintLater.isActive()) {
        // Shows this text if no later change comes to paint it: a steady stream of changes
        // paints through the branch above and never lets this fire, as the timer waits half an
        // interval longer than the next change needs to come.
        m_repaintLater.start(int(RepaintIntervalMs - since + RepaintIntervalMs / 2), this);
    }
}

bool NumberField::event(QEvent *event)
{
    const bool done = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (m_window != window()) {
            // The window is known for sure only once the box is shown within it.
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = window();
            m_window->installEventFilter(this);
        }
        updateWatched();
        break;
    case QEvent::Hide:
        updateWatched();
        break;
    default:
        break;
    }
    return done;
}

bool NumberField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        updateWatched();
    return QWidget::eventFilter(watched, event);
}

void NumberField::updateWatched()
{
    const bool now = isVisible() && !(m_window && m_window->isMinimized());
    if (now == m_watched)
        return;
    m_watched = now;
    if (now) {
        // Shows what changed meanwhile.
        update();
    } else {
        m_repaintLater.stop();
    }
    emit watchedChanged(now);
}

void NumberField::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_repaintLater.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_repaintLater.stop();
    repaint();
}

void NumberField::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
        m_raw = QRawFont();
        m_ascii = {};
        m_panel = QPixmap();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
        m_panel = QPixmap();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void NumberField::resizeEvent(QResizeEvent *)
{
    m_panel = QPixmap();
}

void NumberField::preparePanel()
{
    const qreal dpr = devicePixelRatioF();
    if (!m_panel.isNull() && m_panel.devicePixelRatio() == dpr)
        return;
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.rect = rect();
    panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;

    m_panel = QPixmap(size() * dpr);
    m_panel.setDevicePixelRatio(dpr);
    // The corners of a rounded panel show what is behind the box.
    const QWidget *behind = parentWidget() ? parentWidget() : this;
    m_panel.fill(behind->palette().color(behind->backgroundRole()));
    QPainter pp(&m_panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &pp, this);

    m_contents = style()
                     ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                     .adjusted(HorizontalMargin, VerticalMargin, -HorizontalMargin, -VerticalMargin);
    const QFontMetrics fm = fontMetrics();
    m_baseline = m_contents.top() + (m_contents.height() - fm.height() + 1) / 2 + fm.ascent();
}

void NumberField::paintEvent(QPaintEvent *)
{
    m_sincePaint.start();
    preparePanel();
    QPainter p(this);
    p.drawPixmap(0, 0, m_panel);
    drawText(p);
}

void NumberField::drawText(QPainter &p)
{
    if (m_text.isEmpty())
        return;
    p.setPen(palette().color(QPalette::Text));
    p.setClipRect(m_contents);

    if (!m_raw.isValid())
        m_raw = QRawFont::fromFont(font());
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(m_text.size());
    positions.reserve(m_text.size());
    qreal x = m_contents.left();
    for (const QChar c : m_text) {
        const ushort u = c.unicode();
        if (u >= m_ascii.size() || !m_raw.isValid()) {
            glyphs.clear();
            break;
        }
        Glyph &g = m_ascii[u];
        if (g.index == 0) {
            const QList<quint32> found = m_raw.glyphIndexesForString(QString(c));
            if (found.size() != 1 || found.front() == 0) {
                glyphs.clear();
                break;
            }
            g.index = found.front();
            g.advance = m_raw.advancesForGlyphIndexes(found).value(0).x();
        }
        glyphs << g.index;
        positions << QPointF(x, m_baseline);
        x += g.advance;
    }
    if (glyphs.isEmpty()) {
        // Beyond ASCII, or a character the face lacks: the ordinary text path finds a fallback.
        p.drawText(QPoint(m_contents.left(), m_baseline), m_text);
        return;
    }
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p.drawGlyphRun(QPointF(), run);
}
