/*
 * Points a test program's environment at a fresh temporary tree, which is deleted at exit. The
 * home and XDG folders are always replaced, while a platform, plugin registry or audio sink set by
 * the caller is kept.
 */
#include "support/TestMain.h"

#include <QDir>
#include <cstdlib>

namespace {
// Null until enterTemporaryHome() has run; home() then gives an empty string.
QTemporaryDir *g_home = nullptr;
}

namespace TestEnv {

void enterTemporaryHome()
{
    g_home = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tarn-test-XXXXXX"));
    const QByteArray base = QFile::encodeName(g_home->path());
    for (const char *sub : { "/config", "/data", "/cache", "/home" })
        QDir().mkpath(QFile::decodeName(base + sub));
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("HOME", base + "/home");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A new home would make GStreamer scan every plugin again; share one registry instead.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
        qputenv("GST_REGISTRY",
            QFile::encodeName(QDir::tempPath() + QStringLiteral("/tarn-test-gst-registry.bin")));
    if (qEnvironmentVariableIsEmpty("TARN_AUDIO_SINK"))
        qputenv("TARN_AUDIO_SINK", "fake");
    // Exit handlers run after main() returns, so the application object that TARN_TEST_MAIN
    // creates there is gone before its folders are.
    std::atexit([] { delete g_home; });
}

QString home()
{
    return g_home ? g_home->path() : QString();
}

} // namespace TestEnv
