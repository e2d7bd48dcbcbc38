#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The sort key of a playlist entry: its song name, "#$%&*", its old position in decimal,
// "*&%$#" and its song path, joined. Sorting and the duplicate check both read these.
struct SortKey
{
    QString text; // the whole key
    QString name; // the song name the key starts with
    int position = 0; // the entry's position before sorting
    QString path; // the song path the key ends with
};

namespace SortKeys {
inline constexpr const char *NameMarker = "#$%&*";
inline constexpr const char *PathMarker = "*&%$#";

// The name a song sorts by: the text after the path's last separator less its extension (the
// last four characters for the five first song types and names of no song type, the whole
// extension for the others). A name no longer than that is kept whole.
QString sortName(const QString &path);
// The key of the song at position in the list.
SortKey makeKey(const QString &path, int position);
} // namespace SortKeys

// The positions of paths in the order of their keys (see Alpha), without making the keys.
QList<int> sortOrder(const QStringList &paths);

// The keys of every path, ordered as a sorted list box orders texts: ascending, whole keys
// compared character by character with letter case folded. Because the position follows the
// name, equal names come in the order of their positions compared as text (10 before 2).
QList<SortKey> Alpha(const QStringList &paths);
