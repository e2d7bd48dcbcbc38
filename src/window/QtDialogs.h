/*
 * Answers the Dialogs interface with Qt's own boxes; each call returns only when the user has
 * answered.
 */
#pragma once

#include "platform/Dialogs.h"

// The real message boxes.
class QtDialogs : public Dialogs
{
public:
    Answer message(const QString &text, const QString &title = {}, Buttons buttons = Buttons::Ok,
        Icon icon = Icon::None) override;
    std::optional<QString> input(
        const QString &prompt, const QString &title = {}, const QString &defaultText = {}) override;
};
