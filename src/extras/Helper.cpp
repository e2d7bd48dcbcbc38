/*
 * Builds the help window and switches between its pages. All three text boxes are filled at once
 * and lie on top of each other; an exclusive button group keeps one button down, and TVisi_Click
 * shows the box that belongs to it. Closing the window deletes it.
 */
#include "extras/Helper.h"

#include "extras/HelpPages.h"
#include "window/OwnButtonClose.h"
#include "window/Twips.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

Helper::Helper(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnlyThroughOwnButton(this);
    setWindowTitle(QStringLiteral("Help"));
    setFixedSize(Twips::toPx(8670), Twips::toPx(6375));
    static const std::array<const char *, 3> captions
        = { "Menu Explanations - Part 1", "Menu Explanations - Part 2", "Other" };
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        TVisi[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        TVisi[i]->setCheckable(true);
        // Steps of 2880 with a width of 2895 make neighbours overlap by 15 twips; the third ends
        // at 5760 + 2895 = 8655, the width of the text boxes.
        TVisi[i]->setGeometry(Twips::rect(i * 2880, 0, 2895, 495));
        // The id equals the index of the matching text box.
        group->addButton(TVisi[i], i);

        TxtHelp[i] = new QPlainTextEdit(this);
        TxtHelp[i]->setReadOnly(true);
        TxtHelp[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
        TxtHelp[i]->setGeometry(Twips::rect(0, 600, 8655, 5175));
        // Tab stops every eight average characters, as the pages were laid out for.
        TxtHelp[i]->setTabStopDistance(8 * TxtHelp[i]->fontMetrics().averageCharWidth());
        TxtHelp[i]->setPlainText(HelpPages::page(i).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
    connect(group, &QButtonGroup::idClicked, this, &Helper::TVisi_Click);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(Twips::rect(0, 5880, 8655, 495));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    TVisi[0]->setChecked(true);
    // setChecked does not emit idClicked, so without this call all three boxes would stay visible
    // and the last one would cover the others.
    TVisi_Click(0);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Helper::TVisi_Click(int)
{
    // Always from the buttons' states, whichever was clicked.
    for (int i = 0; i < 3; ++i)
        TxtHelp[i]->setVisible(TVisi[i]->isChecked());
}
