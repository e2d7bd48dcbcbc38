#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// What a command line asks of the running program: songs to add (a folder gives its media
// files), the arguments that cannot be added, and whether to show the main window. Worked out
// by the program that was started, before any window of the running one waits on it.
struct OpenRequest
{
    bool raise = true;
    QStringList songs;
    QStringList refused;
    // How many more could not be added than refused names (a request too large to send whole).
    int moreRefused = 0;
    // The desktop's leave for the start that asked to bring the running program's window to the
    // front (Wayland's activation token, X's start-up id), empty when it gave none.
    QByteArray activationToken;

    // arguments: the command line without the program name; relative paths are taken from
    // workingDir. The "-MIN" switch is no file; every other argument that is neither a
    // readable media file nor a folder is refused.
    static OpenRequest fromCommandLine(const QStringList &arguments, const QString &workingDir);
    // The command line's arguments as the file system's bytes decode (Qt's own decoding would
    // lose the bytes of a name that is not valid UTF-8).
    static QStringList arguments(int argc, char **argv);
    // The media files of a folder, by name, without its subfolders.
    static QStringList mediaFilesOf(const QString &folder);
    // False for a name the system would cut short (a NUL) or a list line could not keep (a
    // line break).
    static bool namesOneFile(const QString &path);
    // The one message about refused arguments: how many (count, at least refused's size) and
    // the first MessageNames of them.
    static constexpr int MessageNames = 5;
    static QString refusedMessage(const QStringList &refused, int count = 0);

    // This request cut to at most maxBytes as toBytes() gives it: the songs that do not fit are
    // not added, and are counted, the first few by name, with the refused.
    OpenRequest fittedTo(qint64 maxBytes) const;

    // The token the desktop gave this start in its environment, or empty: one that could not be
    // a token (too long, or with anything but printable characters) is not passed on.
    static QByteArray launchToken();
    static bool isToken(const QByteArray &token);

    QByteArray toBytes() const;
    static std::optional<OpenRequest> fromBytes(const QByteArray &bytes);
};
