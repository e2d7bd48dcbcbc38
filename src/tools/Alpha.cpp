#include "tools/Alpha.h"

#include "playlist/Playlist.h"

#include <algorithm>
#include <vector>

namespace SortKeys {

QString sortName(const QString &path)
{
    const QString file = Playlist::NameFromDirec(path);
    return file.size() > 4 ? file.left(file.size() - 4) : file;
}

SortKey makeKey(const QString &path, int position)
{
    SortKey k;
    k.name = sortName(path);
    k.position = position;
    k.path = path;
    const QString number = QString::number(position);
    k.text.reserve(k.name.size() + number.size() + path.size() + 10);
    k.text += k.name;
    k.text += QLatin1String(NameMarker);
    k.text += number;
    k.text += QLatin1String(PathMarker);
    k.text += path;
    return k;
}

} // namespace SortKeys

QList<SortKey> Alpha(const QStringList &paths)
{
    const int n = int(paths.size());
    struct Folded
    {
        QString text;
        int position;
    };
    // Folding each key once and then comparing code units is the same order as a
    // case-insensitive compare, at a fraction of its cost on a full list.
    std::vector<Folded> folded;
    QList<SortKey> keys;
    folded.reserve(n);
    keys.reserve(n);
    for (int p = 0; p < n; ++p) {
        keys.append(SortKeys::makeKey(paths.at(p), p));
        folded.push_back({ keys.last().text.toCaseFolded(), p });
    }
    std::stable_sort(
        folded.begin(), folded.end(), [](const Folded &a, const Folded &b) { return a.text < b.text; });
    QList<SortKey> ordered;
    ordered.reserve(n);
    for (const Folded &f : folded)
        ordered.append(std::move(keys[f.position]));
    return ordered;
}
