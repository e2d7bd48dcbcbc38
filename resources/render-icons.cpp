// Writes the program icon at the sizes of the desktop's icon theme, from the same drawing the
// program shows, so the installed icon and the window's icon never differ.
//   tarn-render-icons <folder> <size>...   writes <folder>/<size>x<size>/apps/tarn-player.png
#include "window/Icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Drawing needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarn-render-icons <folder> <size>...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        const QString dir = folder + QStringLiteral("/%1x%1/apps").arg(size);
        if (size <= 0 || !QDir().mkpath(dir)
            || !Icons::programLogo(size).save(dir + QStringLiteral("/tarn-player.png"), "PNG")) {
            std::fprintf(stderr, "tarn-render-icons: cannot write the %s icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
