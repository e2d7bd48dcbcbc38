#pragma once

#include "window/RecentUse.h"

#include <QObject>

class Core;
class QAbstractItemView;

// Keeps the song that plays in sight: on a change of song the playlist view scrolls the least it
// must to show the song's entry, unless the user has scrolled, clicked or typed in the list within
// the last RecentUse::HoldSeconds by the program's clock (the view then stays where the user put
// it).
class PlayingSongFollower : public QObject
{
public:
    // Watches view (and dies with it); takes the core's song-change hook.
    PlayingSongFollower(Core &core, QAbstractItemView *view);
    ~PlayingSongFollower() override;

    // The song changed to entry row.
    void songChanged(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void used();

    Core &m_core;
    QAbstractItemView *m_view;
    RecentUse m_use;
};
