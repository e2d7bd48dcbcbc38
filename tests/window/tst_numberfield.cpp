#include "support/TestMain.h"
#include "window/NumberField.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>

// The position, duration and count boxes: always the last value, shown without repainting on
// every playback tick, and drawn for any text.
class TestNumberField : public QObject
{
    Q_OBJECT
private slots:
    void showsTheLastValueWithoutRepaintingEveryChange();
    void drawsAnyText_data();
    void drawsAnyText();
    void paintsNothingOutOfSight_data();
    void paintsNothingOutOfSight();
};

namespace {
// Records the text each paint of the box showed.
class PaintLog : public QObject
{
public:
    explicit PaintLog(NumberField *field)
        : m_field(field)
    {
        field->installEventFilter(this);
    }
    QStringList painted;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_field && e->type() == QEvent::Paint)
            painted << m_field->text();
        return false;
    }

private:
    NumberField *m_field;
};

// Pixels that differ from the box's own background, inside its frame.
int inkPixels(NumberField &field)
{
    const QImage image = field.grab().toImage();
    const QRgb background = image.pixel(image.width() / 2, 3);
    int ink = 0;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            ink += image.pixel(x, y) != background;
    return ink;
}
} // namespace

void TestNumberField::showsTheLastValueWithoutRepaintingEveryChange()
{
    QWidget window;
    auto *field = new NumberField(&window);
    field->setGeometry(10, 10, 65, 19);
    field->setText(QStringLiteral("0"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(NumberField::RepaintIntervalMs * 2); // the first paint is over
    PaintLog log(field);

    // A burst of positions, as ticks much faster than the repaint interval bring them.
    for (int i = 1; i <= 30; ++i) {
        field->setText(QString::number(i * 0.0161, 'f', 4));
        QCOMPARE(field->text(), QString::number(i * 0.0161, 'f', 4)); // the value is there at once
        QCoreApplication::processEvents();
    }
    const QString last = field->text();
    QVERIFY2(log.painted.size() <= 2, qPrintable(log.painted.join(QLatin1Char(' '))));
    // The last value reaches the screen soon after, and then nothing more is painted.
    QTRY_COMPARE_WITH_TIMEOUT(log.painted.value(log.painted.size() - 1), last, 1000);
    const qsizetype settled = log.painted.size();
    QTest::qWait(NumberField::RepaintIntervalMs * 3);
    QCOMPARE(log.painted.size(), settled);

    // A steady stream, as the playback tick brings it: still at most one paint an interval.
    QElapsedTimer stream;
    stream.start();
    const qsizetype before = log.painted.size();
    for (int i = 0; i < 30; ++i) {
        field->setText(QString::number(i));
        QTest::qWait(16);
    }
    const qsizetype streamed = log.painted.size() - before;
    QVERIFY2(streamed <= stream.elapsed() / NumberField::RepaintIntervalMs + 1,
        qPrintable(QStringLiteral("%1 paints in %2 ms").arg(streamed).arg(stream.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(log.painted.value(log.painted.size() - 1), QStringLiteral("29"), 1000);
    const qsizetype paints = log.painted.size();

    // The same text again is no change at all.
    field->setText(QStringLiteral("29"));
    QTest::qWait(NumberField::RepaintIntervalMs * 2);
    QCOMPARE(log.painted.size(), paints);
}

void TestNumberField::paintsNothingOutOfSight_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("window hidden") << false;
    QTest::newRow("window minimised") << true;
}

// Out of sight the box keeps each value and paints nothing; back in sight it shows the last.
void TestNumberField::paintsNothingOutOfSight()
{
    QFETCH(bool, minimise);
    QWidget window;
    auto *field = new NumberField(&window);
    field->setGeometry(10, 10, 65, 19);
    QSignalSpy watched(field, &NumberField::watchedChanged);
    QVERIFY(!field->watched());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(field->watched());
    QCOMPARE(watched.count(), 1);
    QTest::qWait(NumberField::RepaintIntervalMs * 2);
    PaintLog log(field);

    if (minimise)
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
    else
        window.hide();
    QTRY_VERIFY(!field->watched());
    QCOMPARE(watched.count(), 2);
    QCOMPARE(watched.last().at(0).toBool(), false);
    for (int i = 1; i <= 20; ++i) {
        field->setText(QString::number(i));
        QTest::qWait(NumberField::RepaintIntervalMs / 4);
    }
    QTest::qWait(NumberField::RepaintIntervalMs * 2);
    QCOMPARE(field->text(), QStringLiteral("20"));
    QVERIFY2(log.painted.isEmpty(), qPrintable(log.painted.join(QLatin1Char(' '))));

    if (minimise)
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    QTRY_VERIFY(field->watched());
    QCOMPARE(watched.count(), 3);
    QTRY_COMPARE(log.painted.value(log.painted.size() - 1), QStringLiteral("20"));
}

void TestNumberField::drawsAnyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("digits and a point") << QStringLiteral("215.3457");
    QTest::newRow("comma as the separator") << QStringLiteral("12,5");
    // Beyond the glyphs looked up once: an Arabic decimal separator and Arabic-Indic digits.
    QTest::newRow("other scripts") << QStringLiteral("\u0661\u0662\u066b\u0665");
}

void TestNumberField::drawsAnyText()
{
    QFETCH(QString, text);
    NumberField field;
    field.resize(120, 19);
    const int empty = inkPixels(field);
    field.setText(text);
    QVERIFY2(inkPixels(field) > empty + 10, "the text left no mark in the box");
    // A longer text leaves more ink than a shorter one: every character is drawn.
    field.setText(text + text);
    const int twice = inkPixels(field);
    field.setText(text);
    QVERIFY(twice > inkPixels(field));
}

TARN_TEST_MAIN(TestNumberField)
#include "tst_numberfield.moc"
