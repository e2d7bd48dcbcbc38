/*
 * Puts up a message box through QtDialogs with text full of markup, and checks that the box shows
 * it as plain text and that a click on OK comes back as the answer.
 */
#include "window/QtDialogs.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

// The real message box, answered by a click from a timer.
class TestQtDialogs : public QObject
{
    Q_OBJECT
private slots:
    void namesAreShownAsTheyAre()
    {
        const QString text = QStringLiteral("<b>Rock</b> & <a href=\"x\">Roll</a> .Npl not found");
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        // Queued before message() is called, since that call returns only once the box is
        // answered; the click has to come from the event loop running meanwhile.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            format = box->textFormat();
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QtDialogs dialogs;
        const auto answer
            = dialogs.message(text, QStringLiteral("Title"), Dialogs::Buttons::Ok, Dialogs::Icon::None);
        QCOMPARE(answer, Dialogs::Answer::Ok);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, text);
    }
};

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
