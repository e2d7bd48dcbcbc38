#pragma once

#include "playlist/PlaylistExchange.h"

#include <QList>
#include <QString>

struct AppState;
class Dialogs;
class PlaylistModel;

// The List menu's "Export As M3U8...": the current list as a playlist other players read.
class ListExport
{
public:
    ListExport(AppState &state, Dialogs &dialogs, PlaylistModel &model);

    // The list's songs in order, each titled with its song name; the current song has the
    // length the state holds for it (when known), the others none.
    QList<PlaylistExchange::Song> songs() const;
    // Writes the list to path (through a link, to its target) as a whole file; false, after
    // saying why, when it could not be written.
    bool exportTo(const QString &path);
    // The name the save window offers: the list's name with ".m3u8".
    QString suggestedName() const;

    static QString failedMessage(const QString &path, int error);
    static constexpr const char *WindowTitle = "Export As M3U8";

private:
    AppState &m_state;
    Dialogs &m_dialogs;
    PlaylistModel &m_model;
};
