/*
 * Builds a fixed-size window with three read-only text pages stacked in one place and a checkable
 * button for each. The exclusive button group holds the choice, and showChosenPage() makes the
 * pages' visibility follow it. The texts are loaded once, in the constructor.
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
        pageButtons[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        pageButtons[i]->setCheckable(true);
        // Each button is 15 twips wider than the step of 2880, so neighbours overlap by that much
        // and the row ends at 8655, the width of the pages.
        pageButtons[i]->setGeometry(Twips::rect(i * 2880, 0, 2895, 495));
        group->addButton(pageButtons[i], i);

        pageTexts[i] = new QPlainTextEdit(this);
        pageTexts[i]->setReadOnly(true);
        pageTexts[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
        pageTexts[i]->setGeometry(Twips::rect(0, 600, 8655, 5175));
        // Tab stops every eight average characters, as the pages were laid out for.
        pageTexts[i]->setTabStopDistance(8 * pageTexts[i]->fontMetrics().averageCharWidth());
        // The pages come with CR LF line ends; the text box is given plain LF.
        pageTexts[i]->setPlainText(HelpPages::page(i).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
    connect(group, &QButtonGroup::idClicked, this, &Helper::showChosenPage);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(Twips::rect(0, 5880, 8655, 495));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    // setChecked() does not send idClicked, so the first page has to be shown by the direct call;
    // without it all three pages would appear on top of each other.
    pageButtons[0]->setChecked(true);
    showChosenPage(0);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Helper::showChosenPage(int)
{
    // Always from the buttons' states, whichever was clicked.
    for (int i = 0; i < 3; ++i)
        pageTexts[i]->setVisible(pageButtons[i]->isChecked());
}
