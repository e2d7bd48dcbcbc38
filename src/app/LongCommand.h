#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

struct AppState;
class Dialogs;
struct UiHooks;

// The one long command that may run at a time (the length check, the duplicate check, the media
// search): while it runs, everything else that would change the list or the current song waits
// here (whenFree) and is served, in the order it came, once the command has ended. Most commands
// also clear notBusy, which holds the song advance and keeps the player silent; whether a command
// runs is running(), not notBusy.
//
// A command runs as work driven by events (answers of a worker, timers), never by a nested event
// loop other than a modal question:
//
//     if (!command.begin([this] { windUp(); }))
//         return;                         // another command runs
//     const quint64 ticket = command.ticket();
//     command.stripWindow();              // the commands that show only their own progress
//     ... each step, as its event arrives (an answer, a question that returns):
//     if (!command.isCurrent(ticket)) return;   // the command ended meanwhile
//     if (command.stopRequested()) { windUp(); return; }
//     ... at the end, or in windUp() after putting back what the command changed:
//     command.restoreWindow();
//     command.end();
//
// Exit calls requestStop() and then saves: the running command's stop function is called at once
// and must put back everything the command promises to restore at its end, let its workers go
// and call end() before it returns, so that what Exit saves is whole. A step that was waiting in
// a modal question when the stop came must find, on its return, that its command is over (a flag
// of its own: stopRequested() is false again after end()) and leave everything alone. Without a
// stop function the command only sees stopRequested() at its next step.
class LongCommand : public QObject
{
    Q_OBJECT
public:
    LongCommand(AppState &state, UiHooks &ui, QObject *parent = nullptr);
    ~LongCommand() override;

    // What a command holds besides the list: notBusy too (song advance off, the tick keeping the
    // player silent), or the list alone, so that songs go on playing and advancing meanwhile.
    enum class Holds { ListAndPlayer, ListOnly };

    // Takes the one place for a command and, unless it holds the list only, clears notBusy;
    // false (and nothing changes) when another command runs. onStop is what requestStop() calls
    // while this command runs.
    bool begin(std::function<void()> onStop = {}, Holds holds = Holds::ListAndPlayer);
    // The command is over: sets notBusy again (if it cleared it), forgets a stop request, and
    // serves the waiting requests from the event loop's next turn on. Does nothing when no
    // command runs.
    void end();
    bool running() const { return m_running; }

    // The running command's ticket: begin() and end() each draw a new one, so that a step that
    // waited (in a question, for a worker) and finds another ticket knows its command is over.
    quint64 ticket() const { return m_ticket; }
    bool isCurrent(quint64 ticket) const { return ticket == m_ticket; }

    // The main window stripped to the command's own progress: its menus and its frames hidden,
    // and put back as they were. restoreWindow() does nothing when the window is not stripped.
    void stripWindow();
    void restoreWindow();
    bool windowStripped() const { return m_stripped; }

    // Asks the running command to stop at once (Exit). Does nothing when none runs.
    void requestStop();
    // True from requestStop() until end().
    bool stopRequested() const { return m_stopRequested; }

    // Runs request now when no command runs and none waits before it; otherwise keeps it and
    // runs it after the command has ended, after every request that came earlier. A request that
    // begins a command itself makes the ones behind it wait for that command in turn.
    void whenFree(std::function<void()> request);
    // Requests waiting for the command to end.
    int waiting() const { return int(m_waiting.size()); }
    // Serves the waiting requests now rather than at the event loop's next turn, when no command
    // runs: Exit, which has no next turn, lets them in before it saves.
    void serveWaiting();

    // What a window's command that cannot wait says when it is refused while one runs.
    static QString busyMessage();
    // While a command runs: shows busyMessage through dialogs and returns true (the caller
    // refuses); otherwise false.
    bool refuse(Dialogs &dialogs) const;

signals:
    // A command that holds the player has begun (notBusy is false now).
    void holdsPlayer();
    // After end(), before any waiting request is served.
    void ended();

private:
    void serve();

    AppState &m_state;
    UiHooks &m_ui;
    quint64 m_ticket = 0;
    bool m_stripped = false;
    QList<bool> m_menus; // the menus' visibility before the window was stripped
    bool m_running = false;
    bool m_heldPlayer = false;
    bool m_stopRequested = false;
    bool m_serving = false;
    bool m_servePosted = false;
    std::function<void()> m_onStop;
    std::deque<std::function<void()>> m_waiting;
};
