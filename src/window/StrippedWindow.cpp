#include "window/StrippedWindow.h"

#include "app/UiHooks.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>

void wireStrippedWindow(UiHooks &ui, QMenuBar *bar, const QList<QWidget *> &frames, QLineEdit *text6)
{
    ui.menuVisibility = [bar] {
        QList<bool> shown;
        for (const QAction *a : bar->actions())
            shown << a->isVisible();
        return shown;
    };
    ui.setMenuVisibility = [bar](const QList<bool> &shown) {
        const QList<QAction *> items = bar->actions();
        for (int i = 0; i < items.size() && i < shown.size(); ++i)
            items[i]->setVisible(shown[i]);
    };
    ui.showFrames = [frames](bool on) {
        for (QWidget *f : frames)
            f->setVisible(on);
    };
    ui.showText6 = [text6](bool on) { text6->setVisible(on); };
    ui.setText6 = [text6](const QString &text) { text6->setText(text); };
}
