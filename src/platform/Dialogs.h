#pragma once

#include <QString>
#include <optional>

class QWidget;

// Every message box, question and input box of the program goes through here, so that
// tests can answer them from a script.
class Dialogs
{
public:
    // YesNoDefaultNo: Yes and No, with No taken by Enter (a question whose Yes loses data).
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, YesNoDefaultNo };
    enum class Icon { None, Information, Question, Warning, Critical };
    enum class Answer { Ok, Cancel, Yes, No, Retry };

    // A message box without a title of its own shows this one.
    static constexpr const char *DefaultTitle = "Tarn Audio Player";

    virtual ~Dialogs() = default;
    // title empty: the program's default title.
    virtual Answer message(
        const QString &text, const QString &title = {}, Buttons buttons = Buttons::Ok, Icon icon = Icon::None)
        = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> input(
        const QString &prompt, const QString &title = {}, const QString &defaultText = {})
        = 0;
};
