#include "playlist/RecentLists.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/Fixed4.h"
#include "app/SettingsKeys.h"
#include "platform/MediaPlayer.h"
#include "platform/SettingsStore.h"
#include "playlist/ListCommands.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"

namespace {
// The extension of a list file, ".Npl", is cut from captions.
constexpr int ExtensionLength = 4;

QString slotKey(int i)
{
    return QString::number(i);
}
} // namespace

RecentLists::RecentLists(AppState &state, SettingsStore &settings, AppSettings &appSettings,
    MediaPlayer &player, Playlist &playlist)
    : m_state(state)
    , m_settings(settings)
    , m_appSettings(appSettings)
    , m_player(player)
    , m_playlist(playlist)
{
}

bool RecentLists::namesList(const QString &path)
{
    return Playlist::fileNameOf(path).size() > ExtensionLength;
}

QString RecentLists::captionFor(const QString &path, const QString &homeDir)
{
    QString name = !homeDir.isEmpty() && path.startsWith(homeDir) ? path.mid(homeDir.size())
                                                                  : Playlist::fileNameOf(path);
    // A stored entry too short to hold an extension is shown whole rather than as nothing.
    if (name.size() > ExtensionLength)
        name.chop(ExtensionLength);
    return name;
}

QString RecentLists::caption(int slot) const
{
    const QString &path = m_slots.at(slot);
    return path.isEmpty() ? QString() : captionFor(path, m_state.homeFolder);
}

void RecentLists::readSlots()
{
    for (int i = 0; i < Shown; ++i)
        m_slots[i] = m_appSettings.read(Keys::LastSection, slotKey(i).toLatin1().constData(), "").trimmed();
    m_read = true;
}

void RecentLists::loadRecentLists()
{
    readSlots();
    saveRecentLists();
    m_separator = false;
    for (int i = 0; i < Shown; ++i)
        m_separator = m_separator || !m_slots[i].isEmpty();
    emit changed();
}

void RecentLists::saveRecentLists()
{
    const SettingsStore::Batch batch(m_settings);
    for (int i = 0; i < Shown; ++i)
        m_appSettings.write(Keys::LastSection, slotKey(i).toLatin1().constData(), m_slots[i]);
}

void RecentLists::moveCurrentListToTop()
{
    const QString cur = m_state.currentListPath;
    if (!namesList(cur))
        return;
    // The list already first keeps the order as it is: shifting and filling the gap would
    // move the oldest entry up behind it.
    if (m_slots[0] != cur) {
        for (int i = Shown - 1; i >= 0; --i)
            m_slots[i + 1] = m_slots[i];
        m_slots[0] = cur;
        for (int i = 0; i < Shown; ++i)
            for (int j = i + 1; j < Slots; ++j)
                if (m_slots[j] == m_slots[i])
                    m_slots[j].clear();
        // The entry pushed out of slot 4 takes the first gap, if the duplicate left one.
        for (int i = 0; i < Shown; ++i) {
            if (m_slots[i].isEmpty()) {
                m_slots[i] = m_slots[Shown];
                break;
            }
        }
    }
    saveRecentLists();
    loadRecentLists();
}

void RecentLists::forgetList(const QString &path)
{
    // At start-up the playlist loads before the recent lists are read: read them now, or
    // saveRecentLists would write five empty slots over the stored ones.
    if (!m_read)
        readSlots();
    for (int i = 0; i < Slots; ++i) {
        if (m_slots[i] == path) {
            for (int j = i; j < Slots - 1; ++j)
                m_slots[j] = m_slots[j + 1];
            m_slots[Slots - 1].clear();
        }
    }
    saveRecentLists();
    loadRecentLists();
}

void RecentLists::openRecent(int slot)
{
    if (slot < 0 || slot >= Shown || m_slots[slot].isEmpty())
        return;
    AppState &s = m_state;
    m_files->saveList();
    s.currentListPath = m_slots[slot];
    m_files->loadList();
    m_lists->settleCurSong();
    m_player.setFileName(m_playlist.showCurrentSong());
    if (Fixed4::fromDouble(m_player.duration()) == s.songLength && s.defaultPlay == 2)
        m_player.setCurrentPosition(s.songPosition.toDouble());
    pressPlay();
    moveCurrentListToTop();
}
