/*
 * Lays out the Find window and passes its text to m_core.find. open() shows the window that
 * current() finds among parent's children or makes a new one, so a second call brings the same
 * window forward with its text. Find and Find Next share findNext(), and m_closed marks a window
 * that has closed but may not be deleted yet.
 */
#include "window/Searcher.h"

#include "session/Core.h"
#include "tools/FindInList.h"
#include "window/OwnButtonClose.h"
#include "window/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

Searcher::Searcher(Core &core, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_core(core)
{
    setWindowTitle(QStringLiteral("Find"));
    closeOnlyThroughOwnButton(this);
    // A fixed border, no minimise, maximise or close box: only Close closes it.
    setFixedSize(Twips::toPx(4020), Twips::toPx(1725));
    searchCaption = new QLabel(QStringLiteral("Search String :"), this);
    // Places and sizes are given in twips; Twips turns them into pixels.
    searchCaption->setGeometry(Twips::rect(0, 0, 1215, 255));
    searchBox = new QLineEdit(this);
    searchBox->setGeometry(Twips::rect(1080, 0, 2895, 285));
    findButton = new QPushButton(QStringLiteral("Find"), this);
    findButton->setGeometry(Twips::rect(0, 360, 1935, 615));
    findNextButton = new QPushButton(QStringLiteral("Find Next"), this);
    findNextButton->setGeometry(Twips::rect(2040, 360, 1935, 615));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(Twips::rect(0, 1080, 3975, 615));
    connect(closeButton, &QPushButton::clicked, this, &Searcher::pressClose);
    connect(findButton, &QPushButton::clicked, this, &Searcher::pressFind);
    connect(findNextButton, &QPushButton::clicked, this, &Searcher::pressFindNext);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Searcher *Searcher::open(Core &core, QWidget *parent)
{
    Searcher *s = current(parent);
    if (!s) {
        s = new Searcher(core, parent);
        // Set here and not in the constructor: closing a Searcher that was made directly does not
        // delete it.
        s->setAttribute(Qt::WA_DeleteOnClose);
    }
    s->show();
    s->raise();
    s->activateWindow();
    return s;
}

Searcher *Searcher::current(QWidget *parent)
{
    // A closed window is only waiting to be deleted: a new one takes its place.
    Searcher *s = nullptr;
    // parent must not be null. Only its direct children are looked at.
    for (Searcher *c : parent->findChildren<Searcher *>(QString(), Qt::FindDirectChildrenOnly))
        if (!c->m_closed)
            s = c;
    return s;
}

void Searcher::pressClose()
{
    close();
}

void Searcher::pressFind()
{
    // No row has the number -1, so the last hit is forgotten; Find Next keeps it.
    m_core.find->lastFoundRow = -1;
    findNext();
}

void Searcher::pressFindNext()
{
    findNext();
}

void Searcher::closeEvent(QCloseEvent *event)
{
    // A close request that the event filter refuses does not get this far, so the flag is set only
    // for a close that goes through.
    m_closed = true;
    QWidget::closeEvent(event);
}

void Searcher::findNext()
{
    // No edit of the text while its search runs and its message is up.
    searchBox->setEnabled(false);
    m_core.find->findNext(searchBox->text());
    searchBox->setEnabled(true);
}
