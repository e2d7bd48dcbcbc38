// The reading conversions of AppSettings, apart from the rest of the class so that they link
// without the program around them (the fuzz targets use them alone).
#include "app/AppSettings.h"

#include "app/NumberText.h"

QString AppSettings::readList(const QString &text)
{
    return text;
}

qint16 AppSettings::readPlayMode(const QString &text)
{
    // A number at the start of the text, rounded half to even. Outside 0..3 (never written by
    // the program) falls back to the default, Repeat All, so that one play mode is checked.
    const double v = NumberText::roundHalfEven(NumberText::leadingNumber(text));
    if (v < 0 || v > 3)
        return 0;
    return qint16(v);
}

int AppSettings::readDefPlay(const QString &text)
{
    // An integer 0..2; anything else (never written by the program) falls back to the
    // default, Play From Current Position.
    const auto v = NumberText::toNumber(text);
    if (!v || *v < 0 || *v > 2)
        return 0;
    return int(*v);
}

bool AppSettings::readBool(const QString &text, bool defaultValue)
{
    // Neither a boolean word nor a number (never written by the program): the default.
    return NumberText::toBool(text).value_or(defaultValue);
}
