#include "tools/LengthCheck.h"

#include "app/AppSettings.h"
#include "app/Core.h"
#include "app/SettingsKeys.h"
#include "banlist/BanList.h"
#include "platform/Dialogs.h"
#include "platform/DurationProbe.h"
#include "platform/MediaPlayer.h"
#include "playback/SongAdvance.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"

#include <QCoreApplication>

#include <vector>

namespace {
using Answer = Dialogs::Answer;
using Buttons = Dialogs::Buttons;

const QString Title = QStringLiteral("Q?");
// PlayState values in which the player does not play.
constexpr int StateStopped = 0;
constexpr int StatePaused = 6;
} // namespace

LengthCheck::LengthCheck(Core &core)
    : m_core(core)
{
}

LengthCheck::~LengthCheck() = default;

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

double LengthCheck::measure(int row)
{
    m_core.state.CurSong = qint16(row);
    // Should a file bring the program down, the next start-up names it, as after any change of
    // song.
    return m_probe->duration(m_core.advance->nameCurrentSong());
}

void LengthCheck::ChkLng()
{
    AppState &s = m_core.state;
    DisplayState &display = m_core.display;
    Playlist &pl = *m_core.playlist;
    MediaPlayer &player = m_core.player;

    // 1-2
    s.NotBusy = false;
    const Answer how
        = m_core.dialogs.message(firstQuestion(), Title, Buttons::YesNoCancel, Dialogs::Icon::Question);
    if (how != Answer::Yes && how != Answer::No) {
        s.NotBusy = true;
        return;
    }
    const bool asking = how == Answer::Yes;

    // 3
    const QString fileName = player.FileName();
    const double position = player.CurrentPosition();
    const int playState = player.PlayState();
    const qint16 curSong = s.CurSong;
    const Fixed4 songLen = s.SongLen;
    const Fixed4 songPos = s.SongPos;
    const QString title = display.caption();
    const QString songLine = display.songLine();
    const bool ticking = m_core.advance->tickEnabled();
    m_core.advance->enableTick(false);
    m_core.ui.showFrames(false);
    const int menus = int(m_core.ui.menuVisibility().size());
    m_core.ui.setMenuVisibility(QList<bool>(menus, false));

    // 4
    const Answer ban = m_core.dialogs.message(QStringLiteral("Add removed songs to banned list?"), Title,
        Buttons::YesNoCancel, Dialogs::Icon::Question);
    if (ban == Answer::Yes || ban == Answer::No) {
        const bool banning = ban == Answer::Yes;
        m_probe = std::make_unique<DurationProbe>();
        const int count = pl.count();
        std::vector<char> marks(size_t(count), 0);

        // 5: the first measurement.
        for (int j = 0; j < count; ++j) {
            s.CurSong = qint16(j);
            m_core.appSettings->write(Keys::ListIndex.section, Keys::ListIndex.key, QString::number(j));
            display.setCaption(display.caption() + QStringLiteral(" -- ") + QString::number(j + 1)
                + QStringLiteral(" Of ") + display.listCount());
            QCoreApplication::processEvents();
            marks[size_t(j)] = measure(j) < MinSeconds ? 1 : 0;
        }

        // 6: the second measurement of the short ones, and the questions.
        bool cancelled = false;
        for (int j = 0; j < count && !cancelled; ++j) {
            if (!marks[size_t(j)])
                continue;
            // Each of these opened once already without harm: the next one may be measured
            // beside this one.
            for (int k = j + 1; k < count; ++k) {
                if (marks[size_t(k)]) {
                    m_probe->start(m_core.model.path(k).trimmed());
                    break;
                }
            }
            const double seconds = measure(j);
            display.setCaption(QString::number(j));
            QCoreApplication::processEvents();
            // Exactly the threshold stays as well.
            if (seconds > MinSeconds) {
                marks[size_t(j)] = 0;
            } else if (asking) {
                switch (m_core.dialogs.message(removeQuestion(display.songLine(), seconds), Title,
                    Buttons::YesNoCancel, Dialogs::Icon::Question)) {
                case Answer::Yes:
                    break;
                case Answer::No:
                    marks[size_t(j)] = 0;
                    break;
                default:
                    cancelled = true;
                    break;
                }
            }
        }
        m_probe.reset();

        // 7: removal, from the last entry to the first.
        if (!cancelled) {
            QList<int> rows;
            m_sinceEvents.invalidate();
            for (int i = count - 1; i >= 0; --i) {
                if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= EventIntervalMs || i == 0) {
                    display.setCaption(QString::number(i + 1) + QStringLiteral(" Of ") + display.listCount());
                    QCoreApplication::processEvents();
                    m_sinceEvents.start();
                }
                if (!marks[size_t(i)])
                    continue;
                if (banning)
                    m_core.ban->AddToBanList(m_core.model.path(i));
                rows.append(i);
            }
            // In one model change: the same result as one by one from the last.
            m_core.model.removeRowsSet(rows);
        }
    }

    // 8: everything back, on every path.
    pl.ReNum();
    pl.DoCnt();
    s.CurSong = curSong;
    s.SongLen = songLen;
    s.SongPos = songPos;
    // The state file names the user's song again.
    m_core.files->SavList2();
    player.setFileName(fileName);
    // Loading starts a song playing; one that rested before the check rests again.
    if (playState == StateStopped || playState == StatePaused)
        player.Pause();
    player.setCurrentPosition(position);
    display.setCaption(title);
    display.setSongLine(songLine);
    if (ticking)
        m_core.advance->enableTick(true);
    m_core.ui.showFrames(true);
    m_core.ui.setMenuVisibility(QList<bool>(menus, true));
    s.NotBusy = true;
}
