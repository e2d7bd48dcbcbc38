#include "window/OwnButtonClose.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {
class RefuseManagerClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A close the window manager asks for arrives spontaneous; close() from the program
        // (the window's button, the orderly end) does not.
        if (watched == parent() && event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void closeOnlyThroughOwnButton(QWidget *window)
{
    window->installEventFilter(new RefuseManagerClose(window));
}
