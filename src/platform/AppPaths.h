#pragma once

#include <QString>

namespace AppPaths {
// The program's home folder for playlists, the ban file and the command file:
// $XDG_DATA_HOME/TarnPlayer/, with its trailing separator. Created when missing.
QString homeFolder();
// The user's own home folder: the directory browser's default and fallback.
QString userHome();
} // namespace AppPaths
