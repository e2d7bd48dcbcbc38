/*
 * Turns files dragged onto the playlist view into songs in the list. The event filter on the
 * viewport takes the drag and passes the dropped bytes through dropUriList to dropPaths, which
 * looks at the files on a detached thread, as a slow file system could hold it for long. The
 * thread posts its OpenRequest back to the application's thread, where add() waits out start-up
 * and any long command before it touches the list.
 */
#include "window/PlaylistDrop.h"

#include "app/LongCommand.h"
#include "platform/Dialogs.h"
#include "playlist/PlaylistExchange.h"
#include "session/Core.h"
#include "tools/AddRemove.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {
const QString UriList = QStringLiteral("text/uri-list");
// Looks now running, over all PlaylistDrop objects; the worker threads change it too, hence
// atomic.
std::atomic<int> looking { 0 };
constexpr int StartUpRetryMs = 200;
} // namespace

PlaylistDrop::PlaylistDrop(Core &core, QAbstractItemView *view)
    : QObject(view)
    , m_core(core)
{
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    // Drag events reach the view through its viewport.
    view->viewport()->installEventFilter(this);
}

bool PlaylistDrop::carriesFiles(const QMimeData *data)
{
    return data && data->hasFormat(UriList);
}

QString PlaylistDrop::notAnsweringMessage()
{
    return QStringLiteral("The dropped files were not added: the drives they are on do not answer.");
}

bool PlaylistDrop::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!carriesFiles(drag->mimeData()))
            return QObject::eventFilter(watched, event);
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!carriesFiles(drop->mimeData()))
            return QObject::eventFilter(watched, event);
        drop->acceptProposedAction();
        dropUriList(drop->mimeData()->data(UriList));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void PlaylistDrop::dropUriList(const QByteArray &uriList)
{
    const PlaylistExchange::Entries entries = PlaylistExchange::parseUriList(uriList);
    dropPaths(entries.paths, entries.others);
}

void PlaylistDrop::dropPaths(const QStringList &paths, const QStringList &others)
{
    // Claims a place before the thread starts: with 2 running the exchange makes it 3, with 3 the
    // drop is turned away. If the count changes in between, the exchange fails, reloads running,
    // and the limit is checked anew.
    int running = looking.load();
    do {
        if (running >= MaxLooking) {
            m_core.dialogs.message(notAnsweringMessage(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
            return;
        }
    } while (!looking.compare_exchange_weak(running, running + 1));
    // The object may be deleted while the thread looks, so the thread only carries this pointer
    // along and the posted call checks it.
    auto self = std::make_shared<QPointer<PlaylistDrop>>(this);
    std::thread([paths, others, self] {
        // As a command line would name them: files, folders and playlists, in the order dropped.
        OpenRequest r = OpenRequest::fromCommandLine(paths, QStringLiteral("/"));
        r.refused += others;
        // The place is free once the look ends; requests still waiting in add() do not count
        // toward MaxLooking.
        looking.fetch_sub(1);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [r = std::move(r), self] {
                    if (PlaylistDrop *drop = *self)
                        drop->add(r);
                },
                Qt::QueuedConnection);
    }).detach();
}

void PlaylistDrop::add(const OpenRequest &request)
{
    // Tries again every StartUpRetryMs; with this as its context, the timer's call is dropped if
    // the object goes first.
    if (m_core.state.startingUp) {
        // The list is not there yet.
        QTimer::singleShot(StartUpRetryMs, this, [this, request] { add(request); });
        return;
    }
    QPointer<PlaylistDrop> self(this);
    m_core.longCommand->whenFree([self, request] {
        if (!self)
            return;
        Core &core = self->m_core;
        const int count = request.songs.isEmpty() ? 0 : core.addRemove->addSongs(request.songs);
        if (!request.refused.isEmpty())
            core.dialogs.message(OpenRequest::refusedMessage(request.refused), {}, Dialogs::Buttons::Ok,
                Dialogs::Icon::Warning);
        emit self->added(count);
    });
}
