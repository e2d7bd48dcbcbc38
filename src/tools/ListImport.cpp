/*
 * Gives the open window one filter entry covering three playlist extensions.
 */
#include "tools/ListImport.h"

namespace ListImport {

QString nameFilter()
{
    return QStringLiteral("Playlists (*.m3u *.m3u8 *.pls)");
}

} // namespace ListImport
