#include "tools/DuplicateCheck.h"

#include "app/Core.h"
#include "platform/Dialogs.h"
#include "playlist/Playlist.h"
#include "tools/Alpha.h"

#include <QCoreApplication>

#include <vector>

DuplicateCheck::DuplicateCheck(Core &core)
    : m_core(core)
{
}

QString DuplicateCheck::duplicateQuestion(const QString &name)
{
    return QStringLiteral("Duplicate Song Found(''") + name + QStringLiteral("''), Remove?");
}

void DuplicateCheck::ChkDups()
{
    AppState &s = m_core.state;
    Playlist &pl = *m_core.playlist;
    const qint16 curSong = s.CurSong;

    const Dialogs::Answer how
        = m_core.dialogs.message(QStringLiteral("Ask Before Removing Songs From Playlist?"),
            QStringLiteral("Auto Remove?"), Dialogs::Buttons::YesNoCancel, Dialogs::Icon::Question);
    if (how == Dialogs::Answer::Yes || how == Dialogs::Answer::No) {
        const bool asking = how == Dialogs::Answer::Yes;
        const QList<SortKey> keys = Alpha(m_core.model.paths());
        const int count = int(keys.size());
        // One mark per position, however long the list.
        std::vector<char> marks(size_t(count) + 1, 0);
        bool cancelled = false;
        m_sinceEvents.invalidate();
        for (int a = 0; a + 1 < count && !cancelled; ++a) {
            const int b = a + 1;
            // Names and positions as the keys were made: a name that holds a marker itself
            // cannot be misread.
            const QString &name = keys[b].name;
            const size_t old = size_t(keys[b].position);
            if (keys[a].name != name) {
                marks[old] = 0;
            } else if (!asking) {
                marks[old] = 1;
            } else {
                switch (m_core.dialogs.message(duplicateQuestion(name), QStringLiteral("Remove?"),
                    Dialogs::Buttons::YesNoCancel, Dialogs::Icon::Question)) {
                case Dialogs::Answer::Yes:
                    marks[old] = 1;
                    break;
                case Dialogs::Answer::No:
                    marks[old] = 0;
                    break;
                default:
                    cancelled = true;
                    continue;
                }
            }
            m_core.display.setListCount(
                QStringLiteral("Wrk-") + QString::number(a) + QLatin1Char(',') + QString::number(b));
            letEventsRun();
        }
        if (!cancelled) {
            // The marked rows go in one model change: the same result as one by one from the
            // last, without moving the rest of a long list once per removed entry.
            QList<int> rows;
            for (int i = count - 1; i >= 0; --i) {
                if (marks[size_t(i)])
                    rows.append(i);
                m_core.display.setListCount(QStringLiteral("Wrking-") + QString::number(i));
                letEventsRun();
            }
            m_core.model.removeRowsSet(rows);
            pl.ReNum();
        }
    }

    s.CurSong = curSong;
    pl.DoSngNam();
    pl.DoCnt();
}

void DuplicateCheck::letEventsRun()
{
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < EventIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}
