#include "tools/ListImport.h"

#include "tools/PlaylistDrop.h"

#include <QDir>
#include <QFileDialog>

namespace ListImport {

QString nameFilter()
{
    return QStringLiteral("Playlists (*.m3u *.m3u8 *.pls)");
}

void ask(QWidget *parent, PlaylistDrop &drop)
{
    auto *window = new QFileDialog(parent, QLatin1String(WindowTitle), QDir::homePath());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAcceptMode(QFileDialog::AcceptOpen);
    window->setFileMode(QFileDialog::ExistingFile);
    window->setNameFilter(nameFilter());
    // Gone with the list it adds to: the window then adds nothing.
    QObject::connect(window, &QFileDialog::fileSelected, &drop,
        [&drop](const QString &file) { drop.dropPaths({ file }); });
    window->open();
}

} // namespace ListImport
