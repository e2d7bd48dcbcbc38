/*
 * Puts the program's messages and questions on screen with Qt's stock dialogs. message() maps the
 * program's own icon and button sets to a QMessageBox, waits in exec() and maps the pressed button
 * back; input() asks for one line of text. Both work without a parent window and fall back to
 * DefaultTitle when the title is empty.
 */
#include "window/QtDialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

Dialogs::Answer QtDialogs::message(const QString &text, const QString &title, Buttons buttons, Icon icon)
{
    QMessageBox box;
    box.setWindowTitle(title.isEmpty() ? QString::fromLatin1(DefaultTitle) : title);
    // Messages quote list names and paths: never let such a name be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case Buttons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    // The same buttons as YesNo, but Enter pressed straight away answers No.
    case Buttons::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    // Cancel itself lands here, with whatever else exec() returns. Escape counts as Cancel in a
    // box that has that button, while in a box with Ok alone it gives Ok.
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> QtDialogs::input(
    const QString &prompt, const QString &title, const QString &defaultText)
{
    bool ok = false;
    const QString text
        = QInputDialog::getText(nullptr, title.isEmpty() ? QString::fromLatin1(DefaultTitle) : title, prompt,
            QLineEdit::Normal, defaultText, &ok);
    // Only ok tells a cancelled prompt from an empty text that was confirmed: the first gives no
    // value, the second an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}
