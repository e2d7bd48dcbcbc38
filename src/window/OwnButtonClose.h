#pragma once

class QWidget;

// A window without a control box closes only through its own button. Some window managers
// (openbox among them) keep a close box and Alt+F4 on every titled window whatever the window
// asks for; their close request is refused here, while the program's own close() still closes.
void closeOnlyThroughOwnButton(QWidget *window);
