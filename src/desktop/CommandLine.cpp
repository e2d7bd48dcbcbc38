/*
 * Sorts the command-line arguments into an action, an error text and the list the program opens,
 * and supplies the texts for help and version. read makes one pass that only collects flags, and
 * picks the action after the loop, so the order of the options does not matter. Nothing is printed
 * here: the caller acts on the result.
 */
#include "desktop/CommandLine.h"

#include "app/CommandSwitches.h"
#include "platform/SongTypes.h"

#ifndef TARN_VERSION
#error "TARN_VERSION is set by the build from the project's version"
#endif

namespace {
const QString EndOfOptions = QStringLiteral("--");
}

CommandLine CommandLine::read(const QStringList &arguments)
{
    CommandLine line;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    for (const QString &arg : arguments) {
        // A single dash does not count as an option here, so "-MIN" passes through with the files.
        if (optionsEnded || !arg.startsWith(EndOfOptions)) {
            line.arguments.append(arg);
            continue;
        }
        // Only the first "--" is dropped: "-- --help --" leaves "--help" and "--" as arguments.
        if (arg == EndOfOptions) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help")) {
            help = true;
        } else if (arg == QLatin1String("--version")) {
            version = true;
        } else if (CommandSwitches::hasMinSwitch({ arg })) {
            // "--min" has always minimised: the switch is found anywhere in an argument.
            line.arguments.append(arg);
        } else if (line.error.isEmpty()) {
            // Only the first unknown option is named; later ones leave the error as it is.
            line.error = QStringLiteral("tarn-player: unknown option '%1'").arg(arg);
        }
    }
    // A refusal outranks help, and help outranks version: "--version --help" gives Help.
    if (!line.error.isEmpty())
        line.action = Action::Refuse;
    else if (help)
        line.action = Action::Help;
    else if (version)
        line.action = Action::Version;
    return line;
}

QString CommandLine::usage()
{
    // arg binds to this first literal alone; a place marker in the second would stay unfilled.
    return QStringLiteral("Usage: tarn-player [-MIN] [--] [FILE|FOLDER|PLAYLIST]...\n"
                          "Play playlists of song files (%1).\n")
               .arg(SongTypes::listText())
        + QStringLiteral(
        "\n"
        "Each song file named is added to the playlist, each folder adds its song files and each\n"
        "playlist (.m3u, .m3u8, .pls) the songs it lists. When the player already runs, they are\n"
        "handed to it.\n"
        "\n"
        "  -MIN        start minimised to the notification area (any letter case)\n"
        "  --help      show this help and end\n"
        "  --version   show the version and end\n"
        "  --          end of the options: every later argument is a file name\n"
        "\n"
        "See tarn-player(1) for the files it keeps and the environment it reads.\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("tarn-player (Tarn Audio Player) " TARN_VERSION "\n");
}
