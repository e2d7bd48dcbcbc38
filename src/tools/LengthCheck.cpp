#include "tools/LengthCheck.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/DisplayState.h"
#include "app/LongCommand.h"
#include "app/SettingsKeys.h"
#include "banlist/BanList.h"
#include "platform/Dialogs.h"
#include "platform/DurationProbe.h"
#include "platform/MediaPlayer.h"
#include "platform/PlayerState.h"
#include "playback/SongAdvance.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"
#include "tools/KeepCurrent.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
using Answer = Dialogs::Answer;
using Buttons = Dialogs::Buttons;

const QString Title = QStringLiteral("Q?");
} // namespace

// A duration probe on a thread of its own: each question goes in a queue, each answer comes back
// to the receiver's thread as a queued call. The thread is never joined on the window's thread
// while it may be busy: a measurer let go finishes its answer under way (within the probe's
// bound) and ends by itself; only at the program's end does anyone wait for it, and no longer
// than that bound.
class LengthCheck::Measurer
{
public:
    using Answered = std::function<void(quint64 ticket, int row, double seconds)>;

    Measurer(QObject *receiver, Answered answered)
        : m_shared(std::make_shared<Shared>())
    {
        m_shared->receiver = receiver;
        m_shared->answered = std::move(answered);
        std::thread(&Measurer::run, m_shared).detach();
    }
    // Lets the thread go: no answer reaches the receiver any more.
    ~Measurer()
    {
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->quit = true;
            m_shared->jobs.clear();
            m_shared->receiver = nullptr;
        }
        m_shared->wake.notify_all();
    }
    Measurer(const Measurer &) = delete;
    Measurer &operator=(const Measurer &) = delete;

    // next: the file likely asked for after this one, which may be opened beside it.
    void measure(quint64 ticket, int row, const QString &path, const QString &next = {})
    {
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->jobs.push_back({ ticket, row, path, next });
        }
        m_shared->wake.notify_all();
    }

    // What to wait on for the thread's end once the measurer is let go.
    std::shared_ptr<void> ending() const { return m_shared; }
    // Waits until that thread has ended, at most until deadline; true when it has.
    static bool ended(const std::shared_ptr<void> &ending, std::chrono::steady_clock::time_point deadline)
    {
        auto *s = static_cast<Shared *>(ending.get());
        std::unique_lock lock(s->mutex);
        return s->ended.wait_until(lock, deadline, [s] { return s->over; });
    }

private:
    struct Job
    {
        quint64 ticket;
        int row;
        QString path;
        QString next;
    };
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<Job> jobs;
        QObject *receiver = nullptr;
        Answered answered;
        bool quit = false;
        bool over = false;
    };

    static void run(std::shared_ptr<Shared> shared)
    {
        {
            DurationProbe probe;
            std::unique_lock lock(shared->mutex);
            for (;;) {
                shared->wake.wait(lock, [&] { return shared->quit || !shared->jobs.empty(); });
                if (shared->quit)
                    break;
                const Job job = std::move(shared->jobs.front());
                shared->jobs.pop_front();
                lock.unlock();
                if (!job.next.isEmpty())
                    probe.start(job.next);
                const double seconds = probe.duration(job.path);
                lock.lock();
                // Under the lock: the receiver lets go of us before it goes away.
                if (shared->receiver) {
                    const Answered answered = shared->answered;
                    QMetaObject::invokeMethod(
                        shared->receiver,
                        [answered, job, seconds] { answered(job.ticket, job.row, seconds); },
                        Qt::QueuedConnection);
                }
            }
        }
        // The probe has let its pipelines go.
        const std::lock_guard lock(shared->mutex);
        shared->over = true;
        shared->ended.notify_all();
    }

    std::shared_ptr<Shared> m_shared;
};

LengthCheck::LengthCheck(AppState &state, DisplayState &display, Dialogs &dialogs, PlaylistModel &model,
    MediaPlayer &player, Playlist &playlist, LongCommand &longCommand, PlaylistFiles &files,
    AppSettings &appSettings, BanList &ban, SongAdvance &advance)
    : m_state(state)
    , m_display(display)
    , m_dialogs(dialogs)
    , m_model(model)
    , m_player(player)
    , m_playlist(playlist)
    , m_longCommand(longCommand)
    , m_files(files)
    , m_appSettings(appSettings)
    , m_ban(ban)
    , m_advance(advance)
{
}

LengthCheck::~LengthCheck()
{
    // The program ends: a probe still busy with a file gets the probe's bound to let it go, so
    // that no thread of ours is left inside GStreamer as the process goes down.
    if (m_measurer)
        m_endings.push_back(m_measurer->ending());
    m_measurer.reset();
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(DurationProbe::WaitBoundMs + 1000);
    for (const std::shared_ptr<void> &e : m_endings)
        Measurer::ended(e, deadline);
}

QString LengthCheck::firstQuestion()
{
    return QStringLiteral(
        "'Check Songs' checks all songs in he list to find out if any times are less than a "
        "specified time. This is to eliminate any files found in that are short program "
        "sounds. To cancel, press cancel. Ask before removing songs?");
}

QString LengthCheck::removeQuestion(const QString &songLine, double seconds)
{
    return QStringLiteral("Remove Song ") + songLine + QStringLiteral(" of duration ")
        + QString::number(seconds, 'g', 15) + QLatin1Char('?');
}

void LengthCheck::checkLengths()
{
    AppState &s = m_state;
    DisplayState &display = m_display;
    MediaPlayer &player = m_player;
    LongCommand &command = m_longCommand;
    if (running())
        return;
    if (command.running()) {
        command.whenFree([this] { checkLengths(); });
        return;
    }

    // The user's song as it is now, before the tick may silence it while the questions are open;
    // it rests while the check runs, and plays on from here at the end.
    m_fileName = player.fileName();
    m_position = player.currentPosition();
    m_playState = player.playState();
    m_curSong = s.currentSong;
    m_songLen = s.songLength;
    m_songPos = s.songPosition;
    m_stripped = false;

    // The check is a long command the user can leave, and the player rests while the first
    // question is open.
    command.begin([this] {
        // Exit: everything back at once, nothing removed.
        if (m_stripped) {
            windUp(false);
        } else {
            giveBackPlayer();
            end();
        }
    });
    m_phase = Phase::Asking;
    const quint64 ticket = command.ticket();
    if (!PlayerStates::rests(m_playState))
        player.pause();
    const Answer how
        = m_dialogs.message(firstQuestion(), Title, Buttons::YesNoCancel, Dialogs::Icon::Question);
    if (!m_longCommand.isCurrent(ticket))
        return; // stopped while the question was open
    if (how != Answer::Yes && how != Answer::No) {
        giveBackPlayer();
        end();
        return;
    }
    m_asking = how == Answer::Yes;

    // The window stripped down for the check; what it showed is kept to be put back.
    m_title = display.caption();
    m_songLine = display.songLine();
    m_ticking = m_advance.tickEnabled();
    m_advance.enableTick(false);
    command.stripWindow();
    m_stripped = true;

    // Whether the songs removed are banned too.
    const Answer ban = m_dialogs.message(QStringLiteral("Add removed songs to banned list?"), Title,
        Buttons::YesNoCancel, Dialogs::Icon::Question);
    if (!m_longCommand.isCurrent(ticket))
        return;
    if (ban != Answer::Yes && ban != Answer::No) {
        windUp(false);
        return;
    }
    m_banning = ban == Answer::Yes;
    m_count = m_playlist.count();
    m_marks.assign(size_t(m_count), 0);
    m_measurer = std::make_unique<Measurer>(
        this, [this](quint64 t, int row, double seconds) { answered(t, row, seconds); });
    // Those let go earlier that have ended meanwhile.
    std::erase_if(m_endings, [](const std::shared_ptr<void> &e) { return Measurer::ended(e, {}); });
    m_phase = Phase::First;
    m_row = 0;
    measureNext();
}

int LengthCheck::nextMarked(int row) const
{
    for (int k = row + 1; k < m_count; ++k)
        if (m_marks[size_t(k)])
            return k;
    return -1;
}

void LengthCheck::measureNext()
{
    AppState &s = m_state;
    DisplayState &display = m_display;
    if (m_phase == Phase::First && m_row >= m_count) {
        // The second measurement, of the short ones only.
        m_phase = Phase::Second;
        m_row = nextMarked(-1);
    }
    // The song is named on disk (the index, then the state file the crash guard reads) before
    // the probe opens it; what the window shows of it is done while the probe works, which
    // takes it off the path from one song to the next.
    if (m_phase == Phase::First) {
        s.currentSong = qint16(m_row);
        m_appSettings.write(Keys::ListIndex.section, Keys::ListIndex.key, QString::number(m_row));
        m_measurer->measure(m_longCommand.ticket(), m_row, m_advance.recordCurrentSong());
        display.setCaption(display.caption() + QStringLiteral(" -- ") + QString::number(m_row + 1)
            + QStringLiteral(" Of ") + display.listCount());
        m_advance.displayCurrentSong();
        return;
    }
    if (m_row < 0) {
        windUp(true);
        return;
    }
    s.currentSong = qint16(m_row);
    const QString path = m_advance.recordCurrentSong();
    // Each of these opened once already without harm: the next one may be measured beside it.
    const int next = nextMarked(m_row);
    m_measurer->measure(
        m_longCommand.ticket(), m_row, path, next < 0 ? QString() : m_model.path(next).trimmed());
    m_advance.displayCurrentSong();
}

void LengthCheck::answered(quint64 ticket, int row, double seconds)
{
    if (!m_longCommand.isCurrent(ticket) || row != m_row
        || (m_phase != Phase::First && m_phase != Phase::Second))
        return;
    if (m_phase == Phase::First) {
        m_marks[size_t(row)] = seconds < MinSeconds ? 1 : 0;
        ++m_row;
        measureNext();
        return;
    }
    m_display.setCaption(QString::number(row));
    // Exactly the threshold stays as well.
    if (seconds > MinSeconds) {
        m_marks[size_t(row)] = 0;
    } else if (m_asking) {
        const Answer a = m_dialogs.message(removeQuestion(m_display.songLine(), seconds), Title,
            Buttons::YesNoCancel, Dialogs::Icon::Question);
        if (!m_longCommand.isCurrent(ticket))
            return; // stopped while the question was open
        if (a == Answer::No) {
            m_marks[size_t(row)] = 0;
        } else if (a != Answer::Yes) {
            windUp(false);
            return;
        }
    }
    m_row = nextMarked(row);
    measureNext();
}

void LengthCheck::giveBackPlayer()
{
    MediaPlayer &player = m_player;
    // The probe never touched the player: the song is normally still open where it rested.
    if (player.fileName() != m_fileName || player.duration() <= 0) {
        player.setFileName(m_fileName);
        if (PlayerStates::rests(m_playState))
            player.pause();
    }
    if (qAbs(player.currentPosition() - m_position) > 0.001)
        player.setCurrentPosition(m_position);
    if (!PlayerStates::rests(m_playState))
        player.play();
}

void LengthCheck::end()
{
    m_phase = Phase::Idle;
    // Answers still on their way belong to a check that is over: the command's end draws a new
    // ticket.
    if (m_measurer) {
        m_endings.push_back(m_measurer->ending());
        m_measurer.reset();
    }
    m_longCommand.end();
    emit finished();
}

void LengthCheck::windUp(bool remove)
{
    AppState &s = m_state;
    DisplayState &display = m_display;
    Playlist &pl = m_playlist;

    // Removal, from the last entry to the first, in one change of the list.
    QList<int> rows;
    if (remove) {
        for (int i = m_count - 1; i >= 0; --i) {
            if (!m_marks[size_t(i)])
                continue;
            if (m_banning)
                m_ban.addToBanList(m_model.path(i));
            rows.append(i);
        }
        display.setCaption(QStringLiteral("1 Of ") + display.listCount());
        m_model.removeRowsSet(rows);
    }

    // Everything back, on every path.
    pl.renumberEntries();
    pl.showListCount();
    const KeepCurrent::Place place = KeepCurrent::after(m_curSong, rows, m_count);
    if (m_ticking)
        m_advance.enableTick(true);
    if (place.removed) {
        // The song that took its place plays as the removed one did.
        display.setCaption(m_title);
        followCurrentSong(place, m_playState);
    } else {
        s.currentSong = qint16(place.index);
        s.songLength = m_songLen;
        s.songPosition = m_songPos;
        giveBackPlayer();
        display.setCaption(m_title);
        display.setSongLine(m_songLine);
        // Entries above it went: its number changed.
        if (place.index != m_curSong)
            pl.showCurrentSong();
        // The mark leaves the last song measured.
        pl.markCurrent();
        // The state file names the user's song again.
        m_files.saveListState();
    }
    m_appSettings.write(Keys::ListIndex.section, Keys::ListIndex.key, QString::number(s.currentSong));
    m_longCommand.restoreWindow();
    m_stripped = false;
    end();
}
