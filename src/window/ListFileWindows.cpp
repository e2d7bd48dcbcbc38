#include "window/ListFileWindows.h"

#include "playlist/ListExport.h"
#include "session/Core.h"
#include "tools/ListImport.h"
#include "window/PlaylistDrop.h"

#include <QDir>
#include <QFileDialog>

namespace ListFileWindows {

void askImport(QWidget *parent, PlaylistDrop &drop)
{
    auto *window = new QFileDialog(parent, QLatin1String(ListImport::WindowTitle), QDir::homePath());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAcceptMode(QFileDialog::AcceptOpen);
    window->setFileMode(QFileDialog::ExistingFile);
    window->setNameFilter(ListImport::nameFilter());
    // Gone with the list it adds to: the window then adds nothing.
    QObject::connect(window, &QFileDialog::fileSelected, &drop,
        [&drop](const QString &file) { drop.dropPaths({ file }); });
    window->open();
}

void askExport(QWidget *parent, Core &core)
{
    auto *window = new QFileDialog(parent, QLatin1String(ListExport::WindowTitle), QDir::homePath());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAcceptMode(QFileDialog::AcceptSave);
    window->setFileMode(QFileDialog::AnyFile);
    window->setNameFilter(QStringLiteral("M3U8 playlists (*.m3u8)"));
    window->setDefaultSuffix(QStringLiteral("m3u8"));
    window->selectFile(ListExport(core.state, core.dialogs, core.model).suggestedName());
    // The window may outlive the menu: the list is written by an export made then.
    QObject::connect(window, &QFileDialog::fileSelected, window,
        [&core](const QString &file) { ListExport(core.state, core.dialogs, core.model).exportTo(file); });
    window->open();
}

} // namespace ListFileWindows
