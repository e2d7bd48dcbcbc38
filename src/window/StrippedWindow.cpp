/*
 * Fills the window hooks with closures over the menu bar, the frames and the search line, so
 * callers can hide and restore them without knowing the widgets.
 */
#include "window/StrippedWindow.h"

#include "app/UiHooks.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>

// The closures keep plain pointers, so the widgets must outlive the hooks.
void wireStrippedWindow(UiHooks &ui, QMenuBar *bar, const QList<QWidget *> &frames, QLineEdit *searchStatus)
{
    ui.menuVisibility = [bar] {
        QList<bool> shown;
        for (const QAction *a : bar->actions())
            shown << a->isVisible();
        return shown;
    };
    ui.setMenuVisibility = [bar](const QList<bool> &shown) {
        // Matched by position; items beyond the shorter list stay unchanged.
        const QList<QAction *> items = bar->actions();
        for (int i = 0; i < items.size() && i < shown.size(); ++i)
            items[i]->setVisible(shown[i]);
    };
    ui.showFrames = [frames](bool on) {
        for (QWidget *f : frames)
            f->setVisible(on);
    };
    ui.showSearchStatus = [searchStatus](bool on) { searchStatus->setVisible(on); };
    ui.setSearchStatus = [searchStatus](const QString &text) { searchStatus->setText(text); };
}
