#pragma once

#include <QStringList>

// The two lists the crash test's driver saves in turn; a file holding anything else is partial.
inline QStringList crashTestList(int which)
{
    QStringList paths;
    const int n = which == 0 ? 1500 : 2500;
    for (int i = 0; i < n; ++i)
        paths << QStringLiteral("/music/list %1/song %2.mp3").arg(which).arg(i);
    return paths;
}
