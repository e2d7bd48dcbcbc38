#pragma once

#include <QString>

class Core;

// Finding text in the playlist's entries. The position of the last match belongs to the
// program, not to the Find window, so it survives closing and opening the window.
class FindInList
{
public:
    explicit FindInList(Core &core);

    static const char *const FoundTitle;
    static const char *const FinishedText;
    static const char *const FinishedTitle;

    // The last match, or -1 when the next search starts at the first entry.
    int LastFound = -1;

    // "Find": from the first entry.
    void Find(const QString &text);
    // "Find Next": from the entry after the last match. Announces a match, naming the song,
    // and leaves the playlist, the current song and the player as they were.
    void Serch(const QString &text);
    // The first entry after from whose whole text (number included) holds text, letter case
    // folded; -1 when there is none.
    int nextMatch(const QString &text, int from) const;

private:
    Core &m_core;
};
