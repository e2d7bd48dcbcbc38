/*
 * Plays the user's part in dialogs from two queues, one for message boxes and one for input boxes.
 * expect, expectInput and loadScript fill them, and message and input take from the front, so
 * order counts within a queue but not between the two. A difference does not stop the test: it is
 * kept as text until failures() is asked, which adds whatever is still queued. The toString names
 * serve the failure texts and also spell the values in script files.
 */
#include "support/ScriptedDialogs.h"

#include <QFile>

const char *toString(Dialogs::Buttons b)
{
    switch (b) {
    case Dialogs::Buttons::Ok:
        return "Ok";
    case Dialogs::Buttons::OkCancel:
        return "OkCancel";
    case Dialogs::Buttons::YesNo:
        return "YesNo";
    case Dialogs::Buttons::YesNoCancel:
        return "YesNoCancel";
    case Dialogs::Buttons::RetryCancel:
        return "RetryCancel";
    case Dialogs::Buttons::YesNoDefaultNo:
        return "YesNoDefaultNo";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler that
    // checks enum switches can point out a new enumerator.
    return "?";
}

const char *toString(Dialogs::Answer a)
{
    switch (a) {
    case Dialogs::Answer::Ok:
        return "Ok";
    case Dialogs::Answer::Cancel:
        return "Cancel";
    case Dialogs::Answer::Yes:
        return "Yes";
    case Dialogs::Answer::No:
        return "No";
    case Dialogs::Answer::Retry:
        return "Retry";
    }
    return "?";
}

void ScriptedDialogs::expect(const QString &text, const QString &title, Buttons buttons, Answer answer)
{
    m_script.append({ text, title, buttons, answer });
}

void ScriptedDialogs::expectInput(const QString &prompt, std::optional<QString> answer)
{
    m_inputs.append({ prompt, std::move(answer) });
}

Dialogs::Answer ScriptedDialogs::message(
    const QString &text, const QString &title, Buttons buttons, Icon icon)
{
    m_shown.append({ text, title, buttons, icon });
    if (whileOpen) {
        // A copy: what runs meanwhile may show messages of its own.
        const Shown open = m_shown.constLast();
        whileOpen(open);
    }
    // The script is read only after whileOpen has run, so a message shown meanwhile takes the
    // first entry and this outer one the next.
    if (m_script.isEmpty()) {
        m_failures << QStringLiteral("unexpected message \"%1\" (title \"%2\")").arg(text, title);
        // Cancel where there is one, so an unexpected question ends the command that asked.
        switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
        case Buttons::YesNoDefaultNo:
            return Answer::No;
        default:
            return Answer::Cancel;
        }
    }
    const Expected e = m_script.takeFirst();
    // A differing message still uses up its entry and gets the scripted answer, so one difference
    // does not shift the rest of the script. The icon is not compared; it can be read from
    // shown().
    if (e.text != text || e.title != title || e.buttons != buttons)
        m_failures << QStringLiteral("expected \"%1\" / \"%2\" / %3, got \"%4\" / \"%5\" / %6")
                          .arg(e.text, e.title, QLatin1String(toString(e.buttons)), text, title,
                              QLatin1String(toString(buttons)));
    return e.answer;
}

// Only the prompt is checked; the title and the default text are ignored.
std::optional<QString> ScriptedDialogs::input(const QString &prompt, const QString &, const QString &)
{
    if (m_inputs.isEmpty()) {
        m_failures << QStringLiteral("unexpected input box \"%1\"").arg(prompt);
        return std::nullopt;
    }
    auto e = m_inputs.takeFirst();
    if (e.first != prompt)
        m_failures << QStringLiteral("expected input box \"%1\", got \"%2\"").arg(e.first, prompt);
    return e.second;
}

QStringList ScriptedDialogs::failures() const
{
    // Leftovers go into a copy, so asking twice does not record them twice. Asked in the middle of
    // a test, it also lists entries whose turn has yet to come.
    QStringList all = m_failures;
    for (const Expected &e : m_script)
        all << QStringLiteral("expected message never shown: \"%1\"").arg(e.text);
    for (const auto &i : m_inputs)
        all << QStringLiteral("expected input box never shown: \"%1\"").arg(i.first);
    return all;
}

// whileOpen is kept, so a hook set earlier still runs for later messages.
void ScriptedDialogs::clear()
{
    m_script.clear();
    m_inputs.clear();
    m_shown.clear();
    m_failures.clear();
}

namespace {
// Matches the exact toString name and leaves b untouched when nothing fits. A new enumerator must
// be added to this list as well as to toString.
bool parseButtons(const QString &s, Dialogs::Buttons &b)
{
    static const QList<Dialogs::Buttons> all = { Dialogs::Buttons::Ok, Dialogs::Buttons::OkCancel,
        Dialogs::Buttons::YesNo, Dialogs::Buttons::YesNoCancel, Dialogs::Buttons::RetryCancel,
        Dialogs::Buttons::YesNoDefaultNo };
    for (auto v : all)
        if (s == QLatin1String(toString(v))) {
            b = v;
            return true;
        }
    return false;
}
bool parseAnswer(const QString &s, Dialogs::Answer &a)
{
    static const QList<Dialogs::Answer> all = { Dialogs::Answer::Ok, Dialogs::Answer::Cancel,
        Dialogs::Answer::Yes, Dialogs::Answer::No, Dialogs::Answer::Retry };
    for (auto v : all)
        if (s == QLatin1String(toString(v))) {
            a = v;
            return true;
        }
    return false;
}
} // namespace

// Adds to the script already queued. On a malformed line it returns false at once, and the lines
// before it stay queued.
bool ScriptedDialogs::loadScript(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // Empty parts are kept here, so two tabs in a row give an empty title and the line still
        // has four fields. A carriage return at the line's end would stay on the answer and make
        // it unreadable.
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() != 4)
            return false;
        Buttons b;
        Answer a;
        if (!parseButtons(parts[2], b) || !parseAnswer(parts[3], a))
            return false;
        QString text = parts[0];
        // Turns a backslash followed by n into CR LF, in the text only; message() compares texts
        // exactly, so the line breaks have to match too.
        text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
        expect(text, parts[1], b, a);
    }
    return true;
}
