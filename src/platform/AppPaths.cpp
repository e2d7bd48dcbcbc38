/*
 * Works out the program's data folder, creating it and its missing parents, and the user's home
 * folder.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString homeFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/TarnPlayer");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/');
}

QString userHome()
{
    return QDir::homePath();
}

} // namespace AppPaths
