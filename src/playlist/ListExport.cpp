/*
 * Writes the current list to a file as M3U8 text and shows a warning when that fails. songs()
 * pairs the model's paths with titles, and exportTo() hands them to PlaylistExchange::writeM3u8
 * and the resulting bytes to ByteFiles, so the whole text exists before writing starts. The state,
 * dialogs and model are held by reference and must outlive this object.
 */
#include "playlist/ListExport.h"

#include "app/AppState.h"
#include "platform/ByteFiles.h"
#include "platform/Dialogs.h"
#include "platform/PathCodec.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistModel.h"

#include <QDir>
#include <cstring>

ListExport::ListExport(AppState &state, Dialogs &dialogs, PlaylistModel &model)
    : m_state(state)
    , m_dialogs(dialogs)
    , m_model(model)
{
}

QList<PlaylistExchange::Song> ListExport::songs() const
{
    const AppState &s = m_state;
    const QStringList &paths = m_model.paths();
    QList<PlaylistExchange::Song> songs;
    songs.reserve(paths.size());
    for (int row = 0; row < paths.size(); ++row) {
        PlaylistExchange::Song song { paths[row], Playlist::songName(paths[row]) };
        // Text that is empty or not a number converts to 0, so seconds keeps its default of -1 and
        // the length is written as unknown.
        if (row == s.currentSong && s.songLength.toDouble() > 0)
            song.seconds = s.songLength.toDouble();
        songs.append(song);
    }
    return songs;
}

bool ListExport::exportTo(const QString &path)
{
    const QByteArray target = ByteFiles::finalTarget(PathCodec::encodePath(path));
    const int error = ByteFiles::writeWhole(target, PlaylistExchange::writeM3u8(songs()));
    if (error == 0)
        return true;
    m_dialogs.message(failedMessage(path, error), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
    return false;
}

QString ListExport::suggestedName() const
{
    const QString name = Playlist::listName(m_state.currentListPath);
    return (name.isEmpty() ? QStringLiteral("Playlist") : name) + QStringLiteral(".m3u8");
}

QString ListExport::failedMessage(const QString &path, int error)
{
    return QStringLiteral("The list could not be written to %1: %2.")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}
