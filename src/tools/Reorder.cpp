#include "tools/Reorder.h"

#include "app/AppState.h"
#include "platform/Random.h"
#include "playback/SongAdvance.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistModel.h"
#include "tools/Alpha.h"

#include <vector>

Reorder::Reorder(
    AppState &state, PlaylistModel &model, Playlist &playlist, Random &random, SongAdvance &advance)
    : m_state(state)
    , m_model(model)
    , m_playlist(playlist)
    , m_random(random)
    , m_advance(advance)
{
}

int Reorder::target(int index, int s, int count)
{
    switch (index) {
    case ToTop:
        return s >= 1 ? 0 : s;
    case Up5:
        return s >= 5 ? s - 5 : s;
    case UpOne:
        return s >= 1 ? s - 1 : s;
    case DownOne:
        return s < count - 1 ? s + 1 : s;
    case Down5:
        // Six below are needed, not five: the button has always asked for that many.
        return s < count - 6 ? s + 5 : s;
    case ToBottom:
        return s < count - 1 ? count - 1 : s;
    default:
        return s;
    }
}

int Reorder::follow(int curSong, int old, int now)
{
    if (old == curSong)
        return now;
    if (old < curSong && now >= curSong)
        return curSong - 1;
    if (old > curSong && now <= curSong)
        return curSong + 1;
    return curSong;
}

void Reorder::pressMoveButton(int index)
{
    Playlist &pl = m_playlist;
    const QList<int> selected = pl.selectedRows();
    if (selected.size() != 1)
        return;
    const int s = selected.first();
    const int now = target(index, s, pl.count());
    // One move of one row: the view redraws only the rows whose numbers changed.
    m_model.move(s, now);
    m_state.currentSong = qint16(follow(m_state.currentSong, s, now));
    pl.showCurrentSong();
    pl.setCurrent(now);
}

void Reorder::sortSongs()
{
    const QStringList &paths = m_model.paths();
    QStringList sorted;
    sorted.reserve(paths.size());
    for (int p : sortOrder(paths))
        sorted.append(paths.at(p));
    // One reset of the model: the view is rebuilt once, not per entry.
    m_model.setPaths(std::move(sorted));
    m_advance.startFromFirstSong();
    m_playlist.showListCount();
}

namespace {
// The positions still in the draw, counted in a Fenwick tree, so that finding the k-th one left
// and taking it out cost log n each instead of shifting the rest of the list.
class Remaining
{
public:
    explicit Remaining(int n)
        : m_tree(size_t(n) + 1, 0)
    {
        for (int i = 1; i <= n; ++i) {
            m_tree[size_t(i)] += 1;
            const int parent = i + (i & -i);
            if (parent <= n)
                m_tree[size_t(parent)] += m_tree[size_t(i)];
        }
        m_top = 1;
        while (m_top * 2 <= n)
            m_top *= 2;
    }

    // Takes out the k-th (from 0) position still in, and returns it.
    int take(int k)
    {
        int pos = 0;
        for (int step = m_top; step > 0; step /= 2) {
            const int next = pos + step;
            if (next < int(m_tree.size()) && m_tree[size_t(next)] <= k) {
                pos = next;
                k -= m_tree[size_t(next)];
            }
        }
        for (int i = pos + 1; i < int(m_tree.size()); i += i & -i)
            m_tree[size_t(i)] -= 1;
        return pos;
    }

private:
    std::vector<int> m_tree;
    int m_top = 0;
};
} // namespace

void Reorder::shuffleSongs()
{
    const QStringList &paths = m_model.paths();
    const int n = int(paths.size());
    Remaining left(n);
    QStringList drawn;
    drawn.reserve(n);
    for (int remaining = n; remaining > 0; --remaining) {
        const double r = m_random.next();
        // A generator that ever gave 1 must not reach past the last entry.
        const int k = qBound(0, int(remaining * r), remaining - 1);
        drawn.append(paths.at(left.take(k)));
    }
    m_model.setPaths(std::move(drawn));
    m_advance.startFromFirstSong();
    m_playlist.showListCount();
}
