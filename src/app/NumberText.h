#pragma once

#include <QString>
#include <optional>

// How the program reads numbers and booleans out of text (settings and state files).
namespace NumberText {

// The number at the start of the text: blanks anywhere are ignored, then an optional sign,
// digits and a decimal point with more digits count; text that does not start with a number
// counts as 0.
double leadingNumber(QStringView text);

// Rounded to the nearest integer, a half to the even neighbour.
double roundHalfEven(double v);

// "True"/"False" in any letter case, or a number (0 false, anything else true);
// nullopt for anything else.
std::optional<bool> toBool(QStringView text);

// A whole number as an integer reading takes it: a number (blanks around it allowed),
// rounded half to even; nullopt when the text is no number.
std::optional<double> toNumber(QStringView text);

} // namespace NumberText
