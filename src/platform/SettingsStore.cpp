/*
 * Keeps text settings in an INI file through QSettings, with a faster path that patches a value's
 * bytes inside the file. QSettings does not learn of a patched value at once: the text waits in
 * m_inPlace, which reads consult first. Before QSettings is next synced here, takeInPlaceWrites()
 * hands it those texts, as it would otherwise write the old ones back. Whatever the patch cannot
 * handle falls through to writeSetting().
 */
#include "platform/SettingsStore.h"

#include "platform/SettingsText.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Texts the file keeps as they are, unquoted and unescaped.
bool isPlain(QStringView text)
{
    // Empty is not plain, so clearing a value goes through writeSetting().
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-'))
            return false;
    return true;
}

bool isPlain(QByteArrayView text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
            return false;
    return !text.isEmpty();
}

// A settings file this much larger is not ours to patch.
constexpr qint64 kLargestPatchedFile = 1 << 20;
} // namespace

QString SettingsStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/TarnPlayer/TarnPlayer.ini");
}

SettingsStore::SettingsStore()
    : SettingsStore(defaultPath())
{
}

SettingsStore::SettingsStore(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

// Defaulted here, where QSettings is a complete type, as the unique_ptr must be able to delete it.
SettingsStore::~SettingsStore() = default;

QString SettingsStore::readSetting(
    const QString &section, const QString &key, const QString &defaultText) const
{
    const QString path = section + QLatin1Char('/') + key;
    // A text patched into the file is newer than what QSettings holds for the key.
    if (const auto it = m_inPlace.constFind(path); it != m_inPlace.cend())
        return *it;
    const QVariant v = m_settings->value(path);
    if (!v.isValid())
        return defaultText;
    return SettingsText::text(v);
}

void SettingsStore::writeSetting(const QString &section, const QString &key, const QString &text)
{
    // Must come before setValue(): with "12" patched in place and "123" written now, the reverse
    // order would put "12" back over "123".
    takeInPlaceWrites();
    m_settings->setValue(section + QLatin1Char('/') + key, SettingsText::stored(text));
    if (m_batchDepth == 0)
        m_settings->sync();
    if (m_observer)
        m_observer(section, key, text);
}

void SettingsStore::writeSettingInPlace(const QString &section, const QString &key, const QString &text)
{
    if (m_batchDepth == 0 && isPlain(section) && isPlain(key) && isPlain(text)
        && overwriteInFile(section, key, text.toLatin1())) {
        m_inPlace.insert(section + QLatin1Char('/') + key, text);
        if (m_observer)
            m_observer(section, key, text);
        return;
    }
    writeSetting(section, key, text);
}

// Returns false whenever the patch does not apply or fails, and the caller then does a full write.
// Going from "07" to "12" can be patched; from "9" to "10" cannot, since the bytes after it would
// have to move. A missing key reads as empty here, so its length does not match either.
bool SettingsStore::overwriteInFile(const QString &section, const QString &key, const QByteArray &text) const
{
    // The store's own view must agree on the length: it rewrites the file from that view.
    if (readSetting(section, key, QString()).size() != text.size())
        return false;
    // O_NOFOLLOW makes the open fail when the file itself is a symbolic link, which leaves the
    // write to QSettings.
    const int fd = ::open(QFile::encodeName(m_settings->fileName()).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool written = false;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= kLargestPatchedFile) {
        QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
        if (::pread(fd, bytes.data(), size_t(bytes.size()), 0) == ssize_t(bytes.size())) {
            // The one line "key=value" of the section, whose value has the new text's length.
            const QByteArray header = '[' + section.toLatin1() + ']';
            const QByteArray lead = key.toLatin1() + '=';
            QByteArrayView current;
            qsizetype offset = -1;
            int found = 0;
            qsizetype pos = 0;
            while (pos < bytes.size()) {
                qsizetype end = bytes.indexOf('\n', pos);
                if (end < 0)
                    end = bytes.size();
                QByteArrayView line(bytes.constData() + pos, end - pos);
                // With CRLF line ends the CR is not part of the value and must not count in its
                // length.
                if (line.endsWith('\r'))
                    line.chop(1);
                if (line.startsWith('['))
                    current = line;
                else if (current == header && line.startsWith(lead)) {
                    ++found;
                    // In "[A]\nvol=07\n" the line starts at 4 and the lead is 4 long, so the
                    // value's bytes start at 8.
                    offset = pos + lead.size();
                    if (!isPlain(line.sliced(lead.size())) || line.size() - lead.size() != text.size())
                        offset = -1;
                }
                pos = end + 1;
            }
            // A key found twice is left alone, since patching one line could leave the other in
            // force.
            if (found == 1 && offset >= 0)
                written = ::pwrite(fd, text.constData(), size_t(text.size()), off_t(offset)) == ssize_t(text.size());
        }
    }
    ::close(fd);
    return written;
}

// Leaves the sync to its callers; the texts are in QSettings from here on, so the map can be
// emptied.
void SettingsStore::takeInPlaceWrites()
{
    for (auto it = m_inPlace.cbegin(); it != m_inPlace.cend(); ++it)
        m_settings->setValue(it.key(), SettingsText::stored(it.value()));
    m_inPlace.clear();
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

void SettingsStore::setWriteObserver(
    std::function<void(const QString &, const QString &, const QString &)> observer)
{
    m_observer = std::move(observer);
}

SettingsStore::Batch::Batch(SettingsStore &store)
    : m_store(store)
{
    // Batches nest: the depth goes 1, 2, 1, 0, and the sync comes at the 0.
    ++m_store.m_batchDepth;
}

SettingsStore::Batch::~Batch()
{
    if (--m_store.m_batchDepth == 0) {
        // Texts patched before the Batch began may still be waiting here.
        m_store.takeInPlaceWrites();
        m_store.m_settings->sync();
    }
}
