#pragma once

#include <QByteArray>
#include <sys/types.h>

// The system's command interpreter (/bin/sh), started on a command file as a separate process.
// It is given the file as an argument (never a command string), with stdin, stdout and stderr
// on /dev/null, so a step that waits for a key ends by itself and nothing waits on a terminal.
namespace CommandInterpreter {

// Starts "/bin/sh <scriptPath>" without waiting for it. Returns its process id, or -1 (errno
// set) when it could not be started.
pid_t start(const QByteArray &scriptPath);

// Collects the process once it has ended, so that no zombie is left behind. With force, or when
// it has not ended within graceMs, it is killed first.
void finish(pid_t pid, bool force, int graceMs = 1000);

// Waits at most ms for the process to end, and collects it: true when it ended in time. Waits
// for the end itself (no polling of what it writes).
bool waitFor(pid_t pid, int ms);
// Kills a process that did not end in time without waiting for it: a process stuck on a file
// system that stopped answering may take for ever to die. A thread of its own collects it (at
// most a few such threads at once; beyond them it is left to the system).
void abandon(pid_t pid);

// text quoted for sh: inside single quotes every character stands for itself, and a single
// quote is written as '\''. Works on bytes, so names that are not valid UTF-8 stay exact.
QByteArray quote(const QByteArray &text);

} // namespace CommandInterpreter
