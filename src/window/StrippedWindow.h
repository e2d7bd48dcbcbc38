#pragma once

#include <QList>

struct UiHooks;
class QLineEdit;
class QMenuBar;
class QWidget;

// The media search and the length check strip the main window down while they run: these
// hooks hide and show its menus, its frames and the search's status line.
void wireStrippedWindow(UiHooks &ui, QMenuBar *bar, const QList<QWidget *> &frames, QLineEdit *searchStatus);
