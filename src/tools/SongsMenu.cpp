/*
 * Asks the user for a folder and a naming choice, then writes a batch file and a shell script that
 * copy the playlist's songs. The questions all come before the first write, so backing out at the
 * first two leaves the disk untouched. CopyFile makes both contents in one call from the same
 * paths, and writeFile() stores each and reports its own failure.
 */
#include "tools/SongsMenu.h"

#include "app/AppState.h"
#include "platform/ByteFiles.h"
#include "platform/Dialogs.h"
#include "platform/PathCodec.h"
#include "playlist/PlaylistModel.h"
#include "tools/CopyFile.h"

#include <cstring>
#include <sys/stat.h>

const char *const SongsMenu::ContinueQuestion = "This will create a batch file to copy all\r\n"
                                                "songs in the playlist to a specified directory.\r\n"
                                                "Continue?";
const char *const SongsMenu::FolderPrompt = "Enter directory to copy songs to:";
const char *const SongsMenu::NumbersQuestion = "Replace names with numbers?";

SongsMenu::SongsMenu(AppState &state, Dialogs &dialogs, PlaylistModel &model)
    : m_state(state)
    , m_dialogs(dialogs)
    , m_model(model)
{
}

QString SongsMenu::batchPath() const
{
    return m_state.homeFolder + QLatin1String(CopyFile::BatchName);
}

QString SongsMenu::scriptPath() const
{
    return m_state.homeFolder + QLatin1String(CopyFile::ScriptName);
}

void SongsMenu::createCopyFile()
{
    Dialogs &d = m_dialogs;
    using B = Dialogs::Buttons;
    using Q = Dialogs::Icon;
    if (d.message(QLatin1String(ContinueQuestion), {}, B::YesNo, Q::Question) != Dialogs::Answer::Yes)
        return;
    const std::optional<QString> typed = d.input(QLatin1String(FolderPrompt));
    // Cancel gives nothing and an empty answer means nothing either: earlier files stay.
    if (!typed || typed->isEmpty())
        return;
    const QString folder = CopyFile::targetFolder(*typed);
    // No does not cancel here: it keeps the song names and the files are still written.
    const bool numbers
        = d.message(QLatin1String(NumbersQuestion), {}, B::YesNo, Q::Question) == Dialogs::Answer::Yes;

    const CopyFile::Files files = CopyFile::make(m_model.paths(), folder, numbers);
    // The batch file goes first, and if it fails the script is not tried. If only the script
    // fails, the new batch file stays, and the message below is not shown.
    if (!writeFile(batchPath(), files.batch, false) || !writeFile(scriptPath(), files.script, true))
        return;
    // Both paths go in through one arg() call, so a path that itself contains %2 is not filled in
    // again.
    d.message(QStringLiteral("The copy files are ready:\r\n%1\r\n%2\r\nThe second one copies the songs here "
                             "when run with /bin/sh.")
                  .arg(batchPath(), scriptPath()),
        {}, B::Ok, Dialogs::Icon::Information);
}

bool SongsMenu::writeFile(const QString &path, const QByteArray &bytes, bool executable)
{
    const QByteArray raw = PathCodec::encodePath(path);
    int err = ByteFiles::writeWhole(raw, bytes);
    struct stat st;
    if (err == 0 && executable) {
        // Runnable by whoever may read it, as a script the user made would be.
        if (::stat(raw.constData(), &st) != 0
            || ::chmod(raw.constData(), st.st_mode | ((st.st_mode & 0444) >> 2)) != 0)
            err = errno;
    }
    if (err == 0)
        return true;
    m_dialogs.message(QStringLiteral("The copy file could not be written:\r\n%1\r\n%2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(err))),
        {}, Dialogs::Buttons::Ok, Dialogs::Icon::Critical);
    return false;
}
