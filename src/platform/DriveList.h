#pragma once

#include <QList>
#include <QString>

#include <chrono>

class StallGuard;

// The mounted volumes, as QStorageInfo::mountedVolumes() gives them, but asked of each mount on
// threads of their own: reading a volume's size waits for its file system, and a share that
// stopped answering would hold the caller for ever. The caller waits at most the bound; a mount
// that has not answered by then is left out.
namespace DriveList {

struct Volume
{
    QString root;
    QString name; // the volume's label, when it has one
};

// guard: the one that asks the drives.
QList<Volume> mountedVolumes(StallGuard &guard, std::chrono::milliseconds bound);

} // namespace DriveList
