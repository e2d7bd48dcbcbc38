#pragma once

#include <QListView>

// The list view that shows the playlist. Its entries all have one height, so a change of their
// texts (a move renumbers every row between its two places) needs only a repaint of the changed
// rows in sight. QListView would lay out every row of the list again and work out the place of
// every changed row, some milliseconds for a full list, on each change.
class PlaylistView : public QListView
{
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
        const QList<int> &roles = QList<int>()) override
    {
        if (!uniformItemSizes()) {
            QListView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        const QRect sight = viewport()->rect();
        const QModelIndex first = indexAt(sight.topLeft());
        if (!first.isValid()) {
            QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        const QModelIndex last = indexAt(sight.bottomLeft());
        const int top = std::max(topLeft.row(), first.row());
        const int bottom = std::min(bottomRight.row(), last.isValid() ? last.row() : model()->rowCount() - 1);
        if (top <= bottom)
            QAbstractItemView::dataChanged(
                topLeft.siblingAtRow(top), bottomRight.siblingAtRow(bottom), roles);
    }
};
