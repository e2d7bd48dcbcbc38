#pragma once

#include <QDate>
#include <QStringView>
#include <optional>

// Versions are dates written day, month, two-digit year: "20.01.03" is 20 January 2003.
namespace VersionDate {

// This program's own version, shown in the update and About windows.
constexpr const char *Program = "20.01.03";

// Characters 1-2 are the day, 4-5 the month and the last two the year (00-29 in 2000-2029,
// 30-99 in 1930-1999); characters 3 and 6 are not read. Anything that is not such a date
// (letters, a month 13, a day the month lacks, a trailing line break, too short) is nullopt.
std::optional<QDate> read(QStringView text);

// Whether the published version is a later date than ours. nullopt when it cannot be read.
std::optional<bool> isNewer(QStringView published, QStringView own);
std::optional<bool> isNewer(QStringView published);

} // namespace VersionDate
