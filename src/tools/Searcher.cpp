/*
 * Shows a small window whose two search buttons run the same search through the Core's find
 * object. LastFound lives in that object, not in the window, so opening a new window does not
 * reset it. open() brings back the parent's window if it has one not yet closed, and otherwise
 * makes one; current() finds it among the parent's children, so no separate pointer has to be
 * kept.
 */
#include "tools/Searcher.h"

#include "app/Core.h"
#include "tools/FindInList.h"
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
    // A fixed border, no minimise, maximise or close box: only Close closes it.
    setFixedSize(Twips::toPx(4020), Twips::toPx(1725));
    Label1 = new QLabel(QStringLiteral("Search String :"), this);
    Label1->setGeometry(Twips::rect(0, 0, 1215, 255));
    Text1 = new QLineEdit(this);
    Text1->setGeometry(Twips::rect(1080, 0, 2895, 285));
    Command2 = new QPushButton(QStringLiteral("Find"), this);
    Command2->setGeometry(Twips::rect(0, 360, 1935, 615));
    Command3 = new QPushButton(QStringLiteral("Find Next"), this);
    Command3->setGeometry(Twips::rect(2040, 360, 1935, 615));
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setGeometry(Twips::rect(0, 1080, 3975, 615));
    connect(Command1, &QPushButton::clicked, this, &Searcher::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Searcher::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Searcher::Command3_Click);
    // rect() supplies half the window's size, so the size must be set before this.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Searcher *Searcher::open(Core &core, QWidget *parent)
{
    // parent must not be null, since its children are searched.
    Searcher *s = current(parent);
    if (!s) {
        s = new Searcher(core, parent);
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
    for (Searcher *c : parent->findChildren<Searcher *>(QString(), Qt::FindDirectChildrenOnly))
        if (!c->m_closed)
            s = c;
    return s;
}

void Searcher::Command1_Click()
{
    close();
}

void Searcher::Command2_Click()
{
    // With -1 the search forgets its last hit; Find Next leaves LastFound alone and so goes on
    // from there.
    m_core.find->LastFound = -1;
    Serch();
}

void Searcher::Command3_Click()
{
    Serch();
}

void Searcher::closeEvent(QCloseEvent *event)
{
    // Deletion waits for the event loop, so an open() before then must see this flag and make a
    // new window.
    m_closed = true;
    QWidget::closeEvent(event);
}

void Searcher::Serch()
{
    // No edit of the text while its search runs and its message is up.
    Text1->setEnabled(false);
    m_core.find->Serch(Text1->text());
    Text1->setEnabled(true);
}
