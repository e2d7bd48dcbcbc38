#include "tools/DuplicateCheck.h"

#include "app/AppState.h"
#include "app/DisplayState.h"
#include "app/LongCommand.h"
#include "platform/Dialogs.h"
#include "platform/MediaPlayer.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistModel.h"
#include "tools/KeepCurrent.h"

DuplicateCheck::DuplicateCheck(AppState &state, DisplayState &display, Dialogs &dialogs, PlaylistModel &model,
    MediaPlayer &player, Playlist &playlist, LongCommand &longCommand)
    : m_state(state)
    , m_display(display)
    , m_dialogs(dialogs)
    , m_model(model)
    , m_player(player)
    , m_playlist(playlist)
    , m_longCommand(longCommand)
{
}

QString DuplicateCheck::duplicateQuestion(const QString &name)
{
    return QStringLiteral("Duplicate Song Found(''") + name + QStringLiteral("''), Remove?");
}

void DuplicateCheck::checkForDuplicates()
{
    LongCommand &command = m_longCommand;
    if (m_running)
        return;
    if (command.running()) {
        command.whenFree([this] { checkForDuplicates(); });
        return;
    }
    command.begin([this] { windUp({}); }, LongCommand::Holds::ListOnly);
    m_running = true;
    const quint64 ticket = command.ticket();

    const Dialogs::Answer how = m_dialogs.message(QStringLiteral("Ask Before Removing Songs From Playlist?"),
        QStringLiteral("Auto Remove?"), Dialogs::Buttons::YesNoCancel, Dialogs::Icon::Question);
    if (!m_longCommand.isCurrent(ticket))
        return; // stopped while the question was open
    if (how != Dialogs::Answer::Yes && how != Dialogs::Answer::No) {
        windUp({});
        return;
    }
    m_asking = how == Dialogs::Answer::Yes;
    m_keys = Alpha(m_model.paths());
    m_count = int(m_keys.size());
    // One mark per position, however long the list.
    m_marks.assign(size_t(m_count) + 1, 0);
    compare(ticket);
}

void DuplicateCheck::compare(quint64 ticket)
{
    // In one go between the questions: the window's other commands (which change the list by
    // position) get no turn until the removal is done.
    for (int a = 0; a + 1 < m_count; ++a) {
        const int b = a + 1;
        // Names and positions as the keys were made: a name that holds a marker itself cannot
        // be misread.
        const QString &name = m_keys[b].name;
        const size_t old = size_t(m_keys[b].position);
        if (m_keys[a].name != name) {
            m_marks[old] = 0;
        } else if (!m_asking) {
            m_marks[old] = 1;
        } else {
            const Dialogs::Answer answer = m_dialogs.message(duplicateQuestion(name),
                QStringLiteral("Remove?"), Dialogs::Buttons::YesNoCancel, Dialogs::Icon::Question);
            if (!m_longCommand.isCurrent(ticket))
                return;
            if (answer == Dialogs::Answer::Yes) {
                m_marks[old] = 1;
            } else if (answer == Dialogs::Answer::No) {
                m_marks[old] = 0;
            } else {
                // Nothing is removed, not even what was answered Yes before.
                windUp({});
                return;
            }
        }
        m_display.setListCount(
            QStringLiteral("Wrk-") + QString::number(a) + QLatin1Char(',') + QString::number(b));
    }

    // The marked rows go in one change of the list: the same result as one by one from the
    // last, without moving the rest of a long list once per removed entry.
    QList<int> rows;
    for (int i = m_count - 1; i >= 0; --i) {
        if (m_marks[size_t(i)])
            rows.append(i);
        m_display.setListCount(QStringLiteral("Wrking-") + QString::number(i));
    }
    windUp(rows);
}

void DuplicateCheck::windUp(const QList<int> &rows)
{
    Playlist &pl = m_playlist;
    if (!rows.isEmpty()) {
        m_model.removeRowsSet(rows);
        pl.renumberEntries();
    }
    // Songs went on playing meanwhile: the song current now is the one to keep.
    followCurrentSong(KeepCurrent::after(m_state.currentSong, rows, m_count), m_player.playState());
    pl.showListCount();
    m_keys.clear();
    m_marks.clear();
    m_running = false;
    m_longCommand.end();
    emit finished();
}
