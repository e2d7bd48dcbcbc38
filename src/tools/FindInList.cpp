#include "tools/FindInList.h"

#include "app/AppState.h"
#include "app/DisplayState.h"
#include "platform/Dialogs.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistModel.h"

#include <algorithm>
#include <charconv>

const char *const FindInList::FoundTitle = "Found!";
const char *const FindInList::FinishedText = "Search Finished";
const char *const FindInList::FinishedTitle = "Fin";

FindInList::FindInList(
    AppState &state, DisplayState &display, Dialogs &dialogs, PlaylistModel &model, Playlist &playlist)
    : m_state(state)
    , m_display(display)
    , m_dialogs(dialogs)
    , m_model(model)
    , m_playlist(playlist)
{
}

void FindInList::findFirst(const QString &text)
{
    LastFound = -1;
    findNext(text);
}

int FindInList::nextMatch(const QString &text, int from) const
{
    const QString needle = text.toLower();
    const PlaylistModel &model = m_model;
    const int n = model.count();
    // One buffer for every entry: "<n>. <path>" is built and lowered in place, so that a
    // search through a full list allocates nothing per entry.
    QString entry;
    for (int i = std::max(from, 0); i < n; ++i) {
        entry.resize(0);
        char digits[12];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, i + 1);
        entry += QLatin1String(digits, end);
        entry += QLatin1String(". ");
        const qsizetype pathStart = entry.size();
        entry += model.path(i);
        bool plain = true;
        QChar *c = entry.data() + pathStart;
        for (QChar *last = entry.data() + entry.size(); c != last; ++c) {
            const char16_t u = c->unicode();
            if (u >= 0x80) {
                plain = false;
                break;
            }
            if (u >= 'A' && u <= 'Z')
                *c = QChar(char16_t(u + 32));
        }
        const bool found = plain ? entry.contains(needle) : entry.toLower().contains(needle);
        if (found)
            return i;
    }
    return -1;
}

void FindInList::findNext(const QString &text)
{
    const int i = nextMatch(text, LastFound + 1);
    if (i < 0) {
        m_dialogs.message(QLatin1String(FinishedText), QLatin1String(FinishedTitle));
        LastFound = -1;
        return;
    }
    Playlist &pl = m_playlist;
    // The view's focus goes to the match and scrolls to it; the selection stays.
    pl.setCurrent(i, false);
    LastFound = i;
    DisplayState &d = m_display;
    const QString caption = d.caption();
    const QString line = d.songLine();
    const qint16 cur = m_state.currentSong;
    m_state.currentSong = qint16(i);
    // The found song is named, not marked as the one that plays: it does not play.
    pl.showSongName();
    m_dialogs.message(QStringLiteral("Found Song :") + d.songLine(), QLatin1String(FoundTitle));
    m_state.currentSong = cur;
    // Put back exactly what was shown, also when the current song names no entry and there is
    // nothing to show.
    d.setCaption(caption);
    d.setSongLine(line);
}
