#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>

#include <functional>

// Answers message boxes from a script. Each expected message names its exact text, title and
// buttons; a message that was not expected, or that differs, is recorded as a failure.
class ScriptedDialogs : public Dialogs
{
public:
    struct Expected
    {
        QString text;
        QString title;
        Buttons buttons = Buttons::Ok;
        Answer answer = Answer::Ok;
    };
    struct Shown
    {
        QString text;
        QString title;
        Buttons buttons;
        Icon icon;
    };

    void expect(const QString &text, const QString &title = {}, Buttons buttons = Buttons::Ok,
        Answer answer = Answer::Ok);
    void expectInput(const QString &prompt, std::optional<QString> answer);

    Answer message(const QString &text, const QString &title = {}, Buttons buttons = Buttons::Ok,
        Icon icon = Icon::None) override;
    std::optional<QString> input(
        const QString &prompt, const QString &title = {}, const QString &defaultText = {}) override;

    // Runs while each message is open, before its answer is given, as the modal loop of a real
    // message box lets timers, the player and other requests go on meanwhile (for example a short
    // QTest::qWait). Empty: answered at once.
    std::function<void(const Shown &)> whileOpen;

    // Every message shown so far, in order.
    const QList<Shown> &shown() const { return m_shown; }
    // What went wrong: unexpected or differing messages, and expected ones never shown.
    QStringList failures() const;
    // The same, one a line, for a test's failure message (empty when all went as scripted).
    QString report() const { return failures().join(QLatin1Char('\n')); }
    bool allShown() const { return m_script.isEmpty() && m_inputs.isEmpty(); }
    void clear();

    // Reads a script from a file for the end-to-end test build of the program: one message a
    // line, "text<TAB>title<TAB>buttons<TAB>answer", with "\n" standing for a line break.
    bool loadScript(const QString &path);

private:
    QList<Expected> m_script;
    QList<QPair<QString, std::optional<QString>>> m_inputs;
    QList<Shown> m_shown;
    QStringList m_failures;
};

const char *toString(Dialogs::Buttons b);
const char *toString(Dialogs::Answer a);
