#pragma once

#include <QString>
#include <QStringList>

// The options a command line can hold besides the "-MIN" switch and the files to open: --help
// and --version are answered without starting the program, any other argument that starts with
// "--" is refused. Read before anything else, so that neither answer opens a window or a file.
struct CommandLine
{
    enum class Action { Run, Help, Version, Refuse };

    Action action = Action::Run;
    // Refuse: the line that says why, without the usage.
    QString error;
    // Run: what the program opens and the switch it reads, with the "--" that ended the options
    // taken out.
    QStringList arguments;

    // arguments: the command line without the program name.
    static CommandLine read(const QStringList &arguments);

    static QString usage();
    static QString versionText();
};
