#pragma once

#include "playlist/OpenRequest.h"

#include <QObject>
#include <QPointer>

class Core;
class QAbstractItemView;
class QMimeData;

// Files and folders dropped from the file manager onto the playlist view: added at the end of
// the list as files given on the command line are (a folder gives its media files, a playlist
// of another player its entries), through the ban list as the browser's adding goes, without
// changing the song that plays. What cannot be added is said in one message.
class PlaylistDrop : public QObject
{
    Q_OBJECT
public:
    // Takes the drops aimed at view; lives as long as the view.
    PlaylistDrop(Core &core, QAbstractItemView *view);

    // Whether a drag carries files the view takes.
    static bool carriesFiles(const QMimeData *data);
    // Adds what a dropped text/uri-list names. Looking at the files may wait on the file
    // system: that happens on a thread of its own, and the songs are added once the answer has
    // come and no long command holds the list. Returns at once.
    void dropUriList(const QByteArray &uriList);
    // The same for paths given as such (a playlist chosen to import); others: names of what
    // cannot be added, said with the rest.
    void dropPaths(const QStringList &paths, const QStringList &others = {});
    // Adds what the look at the files found, when the list is free.
    void add(const OpenRequest &request);

    // Drops whose files are being looked at at most at once: a file system that does not answer
    // holds no more threads than this.
    static constexpr int MaxLooking = 3;
    static QString notAnsweringMessage();

signals:
    // A drop's songs have been added (count may be 0).
    void added(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Core &m_core;
};
