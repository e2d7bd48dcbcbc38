// Values through the settings file, and the conversions start-up reads them with.
#include "FuzzCheck.h"

#include "app/AppSettings.h"
#include "platform/PathCodec.h"
#include "platform/SettingsText.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Through a real INI file: written by one QSettings and read by another from a file it has
// never seen, since QSettings keeps what it wrote and would not read the file back.
QString throughFile(const QString &value)
{
    // In memory where there is such a file system: QSettings syncs every file it writes to disk.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm/tarn-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/tarn-fuzz-XXXXXX"));
    static int serial = 0;
    const QString written = dir.filePath(QStringLiteral("w.ini"));
    const QString read = dir.filePath(QStringLiteral("r%1.ini").arg(++serial));
    {
        QSettings settings(written, QSettings::IniFormat);
        settings.setValue(QStringLiteral("List/List"), SettingsText::stored(value));
        settings.sync();
        FUZZ_CHECK(settings.status() == QSettings::NoError);
    }
    QFile::remove(read);
    FUZZ_CHECK(QFile::copy(written, read));
    QString back;
    {
        QSettings settings(read, QSettings::IniFormat);
        back = SettingsText::text(settings.value(QStringLiteral("List/List")));
    }
    QFile::remove(read);
    return back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);

    // A path with any bytes at all comes back from the file as it went in.
    const QString path = PathCodec::decodePath(bytes);
    FUZZ_CHECK(SettingsText::text(SettingsText::stored(path)) == path);
    FUZZ_CHECK(throughFile(path) == path);

    // Whatever a hand-edited file holds, the values start-up reads stay in their ranges.
    const QString text = QString::fromUtf8(bytes);
    const qint16 mode = AppSettings::readPlayMode(text);
    FUZZ_CHECK(mode >= 0 && mode <= 3);
    const int defPlay = AppSettings::readDefPlay(text);
    FUZZ_CHECK(defPlay >= 0 && defPlay <= 2);
    AppSettings::readBool(text, true);
    FUZZ_CHECK(AppSettings::readList(text) == text);
    return 0;
}
