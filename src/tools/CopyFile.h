#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The copy files: every song of the playlist copied into one folder, in playlist order.
// CopyIt.bat holds "Copy "<source>" "<target>"" lines for the system the format comes from;
// CopyIt.sh holds the same copies as cp commands for /bin/sh, every path single-quoted so that
// no file name can run a command.
namespace CopyFile {
inline constexpr const char *BatchName = "CopyIt.bat";
inline constexpr const char *ScriptName = "CopyIt.sh";

// The typed folder with a separator at its end.
QString targetFolder(const QString &typed);

struct Files
{
    QByteArray batch;
    QByteArray script;
};
// Both files for sources copied into folder (which ends with its separator). The target name
// with numbers is the position from 0, padded with zeros to the width of the largest
// position, and the source's extension with its dot (its last four characters for the five
// first song types and names of no song type, the whole extension for the others); without,
// it is the source's own file name.
Files make(const QStringList &sources, const QString &folder, bool numbers);
} // namespace CopyFile
