#include "session/Shutdown.h"

#include "app/AppSettings.h"
#include "app/LongCommand.h"
#include "app/SettingsKeys.h"
#include "banlist/BanList.h"
#include "platform/Dialogs.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "session/Core.h"
#include "tools/AddRemove.h"

Shutdown::Shutdown(Core &core)
    : m_core(core)
{
}

void Shutdown::saveAndEnd()
{
    // A long command puts back what it changed before anything is saved, and what waited for
    // it (a file handed over by a second start) gets in before the save.
    m_core.longCommand->requestStop();
    m_core.longCommand->serveWaiting();
    m_core.appSettings->saveSettings();
    m_core.ban->saveBanList();
    m_core.appSettings->write(Keys::Close.section, Keys::Close.key, QLatin1String(Keys::True));
    m_core.files->saveList();
    m_core.ui.closeWindows();
    if (m_core.ui.endProgram)
        m_core.ui.endProgram();
}

QString Shutdown::removeQuestion(const QString &entry)
{
    return QStringLiteral(
               "Improper shutdown detected. The current song may have caused an error in the program. "
               "Remove current song(")
        + entry + QStringLiteral(")?");
}

QString Shutdown::banQuestion(const QString &entry)
{
    return QStringLiteral("Place song(") + entry + QStringLiteral(") on banned list?");
}

void Shutdown::checkAfterCrash()
{
    AppState &s = m_core.state;
    Playlist &pl = *m_core.playlist;
    if (s.currentSong < 0 || s.currentSong >= pl.count() || s.cleanClose)
        return;
    const QString e = pl.entryText(s.currentSong);
    const QString title = QStringLiteral("Error!");
    // A list line can be megabytes long; a message box would lay all of it out.
    const QString shown = Playlist::shownText(e);
    if (m_core.dialogs.message(removeQuestion(shown), title, Dialogs::Buttons::YesNo, Dialogs::Icon::Question)
        != Dialogs::Answer::Yes)
        return;
    if (m_core.dialogs.message(banQuestion(shown), title, Dialogs::Buttons::YesNo, Dialogs::Icon::Question)
        == Dialogs::Answer::Yes)
        m_core.ban->addToBanList(Playlist::pathOfEntry(e));
    // currentSong keeps its value: it now names the entry that followed.
    pl.setCurrent(s.currentSong);
    m_core.addRemove->removeCurrentEntry();
    pl.renumberEntries();
}
