/*
 * Builds the main window's controls and ties them to Core in both directions. The user's clicks
 * and choices go out to the transport, the reorder commands and the folder browser; what Core
 * decides comes back through signals and through the functions stored in m_core.ui, which let it
 * show, hide, move and close windows. The sync methods draw checks, recent lists and browser anew
 * from Core's state. Widgets must exist before they are connected, so the constructor's order
 * counts; Form_Load then runs start-up on the finished window.
 */
#include "window/MainFrm.h"

#include "app/CommandSwitches.h"
#include "extras/About.h"
#include "extras/Extras.h"
#include "extras/Helper.h"
#include "extras/UpDater.h"
#include "platform/SongTypes.h"
#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "playlist/ListCommands.h"
#include "playlist/Playlist.h"
#include "playlist/RecentLists.h"
#include "search/MediaSearch.h"
#include "session/Core.h"
#include "session/Shutdown.h"
#include "session/StartUp.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"
#include "tools/Reorder.h"
#include "tools/SongsMenu.h"
#include "window/BanFrm.h"
#include "window/FittingButton.h"
#include "window/Icons.h"
#include "window/MainKeys.h"
#include "window/MainLayout.h"
#include "window/MainMenus.h"
#include "window/NumberField.h"
#include "window/Opener.h"
#include "window/PlayingSongFollower.h"
#include "window/PlaylistDrop.h"
#include "window/PlaylistView.h"
#include "window/Saver.h"
#include "window/ScreenRateTitle.h"
#include "window/Searcher.h"
#include "window/StrippedWindow.h"
#include "window/Tray.h"
#include "window/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

namespace {
QFont timesNewRoman(double points)
{
    // Liberation Serif is the metric twin of Times New Roman.
    QFont f(QStringLiteral("Liberation Serif"));
    // Lets Qt fall back on another serif face where Liberation Serif is not installed.
    f.setStyleHint(QFont::Serif);
    // The song line asks for 17.25 points, which the whole-number setPointSize could not hold.
    f.setPointSizeF(points);
    return f;
}

QLineEdit *readOnlyBox(QWidget *parent, const QRect &geometry, const QString &text)
{
    auto *box = new QLineEdit(text, parent);
    box->setReadOnly(true);
    box->setGeometry(geometry);
    return box;
}

NumberField *numberBox(QWidget *parent, const QRect &geometry)
{
    auto *box = new NumberField(parent);
    box->setText(QStringLiteral("0"));
    box->setGeometry(geometry);
    return box;
}

// Searches all of parent's descendants for an exact text and gives the first match, or null.
// lightShowControls puts the result straight into its list, so the captions it asks for must stay
// the same as those written in buildControls.
QWidget *labelWithText(QWidget *parent, const char *text)
{
    for (QLabel *l : parent->findChildren<QLabel *>())
        if (l->text() == QLatin1String(text))
            return l;
    return nullptr;
}
} // namespace

// The order matters. syncChecks and syncRecentLists set items that MainMenus::build makes;
// MainLayout lays out the central widget as soon as it is constructed, so buildControls comes
// first; lightShowControls hands out pointers that buildControls fills in.
MainFrm::MainFrm(Core &core, QWidget *parent)
    : QMainWindow(parent)
    , m_core(core)
{
    setWindowTitle(QStringLiteral(" "));
    setWindowIcon(Icons::programIcon());
    // At 15 twips to the pixel this is 870 by 604 pixels. On a free area of 1920 by 1080 the
    // centres are (959, 539) and (434, 301), so the window moves to (525, 238). Without a primary
    // screen the window system chooses the place.
    resize(Twips::toPx(13050), Twips::toPx(9060));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    MainMenus::build(*this, m_core);
    buildControls();
    MainKeys::install(*this, m_core);
    new PlayingSongFollower(m_core, List1);
    m_layout = new MainLayout(*this);
    m_tray = new Tray(m_core, this);
    // The tray gets functions, not pointers: the ban list, the searcher and the windows of Extras
    // come and go, so each is looked up at the moment of asking and may be null.
    m_tray->windows[Tray::MainFrm] = [this] { return this; };
    m_tray->windows[Tray::BanFrm] = [this] { return m_banFrm.data(); };
    m_tray->windows[Tray::Searcher] = [this] { return static_cast<QWidget *>(Searcher::current(this)); };
    m_tray->picture = [this] { return m_picHook; };
    m_tray->moveMainToTopLeft = [this] { m_layout->moveToTopLeft(); };
    connectCore();
    syncChecks();
    syncRecentLists();
    extras = new Extras(m_core, this, lightShowControls());
    connect(extras, &Extras::lightShowSwitched, this, [this](bool on) { SubMisc[2]->setChecked(on); });
    m_tray->windows[Tray::About] = [this] { return static_cast<QWidget *>(extras->about()); };
    m_tray->windows[Tray::Helper] = [this] { return static_cast<QWidget *>(extras->helper()); };
    m_tray->windows[Tray::UpDater] = [this] { return static_cast<QWidget *>(extras->upDater()); };
    // Only prepared here; it starts when Core calls enableInvisTimer.
    InvisTimer.setInterval(1);
    connect(&InvisTimer, &QTimer::timeout, this, &MainFrm::InvisTimer_Timer);
}

// Deleting a child also takes it off its parent's list, so QObject's own clean-up does not delete
// the layout a second time. The Open and Save pointers are null if those windows have already
// gone, and deleting null does nothing.
MainFrm::~MainFrm()
{
    // The layout watches this window's events, and a window that goes still has some (its hiding):
    // it goes first, while this is still a main window to look at.
    delete m_layout;
    m_layout = nullptr;
    // The Open and Save windows have no parent: they go with the main window.
    delete m_opener.data();
    delete m_saver.data();
}

void MainFrm::buildControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);

    Frame1 = new QFrame(central);
    // These places are starting values: MainLayout soon sets the two frames, both lists, the
    // playlist, the song line and the move buttons anew from the window's size. The transport
    // buttons, Next Song and the drive list keep theirs.
    Frame1->setGeometry(Twips::rect(0, 0, 12615, 7215));
    static const std::array<const char *, 5> captions = { "<<", "Play", "| |", "Stop", ">>" };
    // Indexed by the transport's button number, not by position on screen: Play (1) and Pause (2)
    // form the upper row with Next Song, while << (0), Stop (3) and >> (4) stand below. Both
    // arrays must keep the same order.
    static const std::array<QPoint, 5> places
        = { QPoint(120, 720), QPoint(120, 240), QPoint(960, 240), QPoint(960, 720), QPoint(1800, 720) };
    for (int i = 0; i < 5; ++i) {
        POpts[i] = new QPushButton(QString::fromUtf8(captions[i]), Frame1);
        POpts[i]->setCheckable(true);
        POpts[i]->setGeometry(Twips::rect(places[i].x(), places[i].y(), 855, 495));
        // Qt has already toggled the button when clicked arrives, so checked is the state after
        // the click. The transport may decide otherwise and correct it through buttonChanged.
        connect(POpts[i], &QPushButton::clicked, this,
            [this, i](bool checked) { m_core.transport->userClicked(i, checked); });
    }
    nextSongButton = new QPushButton(QStringLiteral("Next Song"), Frame1);
    nextSongButton->setGeometry(Twips::rect(1800, 240, 855, 495));
    connect(nextSongButton, &QPushButton::clicked, this, [this] { m_core.transport->pressNextSong(); });

    Drive1 = new QComboBox(Frame1);
    Drive1->setGeometry(Twips::rect(120, 1320, 2535, 315));
    Dir1 = new QListWidget(Frame1);
    Dir1->setGeometry(Twips::rect(120, 1680, 2535, 2565));
    File1 = new QListView(Frame1);
    File1->setGeometry(Twips::rect(120, 4320, 2535, 2820));
    File1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    File1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connectBrowser();

    List1 = new PlaylistView(Frame1);
    List1->setGeometry(Twips::rect(2760, 240, 9735, 6105));
    List1->setUniformItemSizes(true); // keeps a list of 32,767 entries quick to show
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setModel(&m_core.model);
    // The view then shares Core's selection, so the list commands and the view work on the same
    // rows. setModel must come first, since it gives the view a fresh selection model; that one is
    // not deleted by the view when replaced, hence the delete.
    QItemSelectionModel *defaultSelection = List1->selectionModel();
    List1->setSelectionModel(&m_core.selection);
    delete defaultSelection;
    // Brings the list's key presses to eventFilter, which handles Enter.
    List1->installEventFilter(this);
    connect(List1, &QListView::doubleClicked, this, [this] { m_core.transport->playCurrentEntry(); });
    playlistDrop = new PlaylistDrop(m_core, List1);

    static const std::array<const char *, 6> moves = { "Move Song To Top", "Move Song Up 5",
        "Move Song Up One", "Move Song Down One", "Move Song Down 5", "Move Song To Bottom" };
    for (int i = 0; i < 6; ++i) {
        Moves[i] = new FittingButton(QString::fromUtf8(moves[i]), Frame1);
        // Each button is 15 twips wider than the step, so neighbours overlap by that much; the
        // last starts at 2760 + 5 * 1560 = 10560 and ends at 12135.
        Moves[i]->setGeometry(Twips::rect(2760 + i * 1560, 6480, 1575, 615));
        connect(Moves[i], &QPushButton::clicked, this, [this, i] { m_core.reorder->pressMoveButton(i); });
    }

    Frame2 = new QFrame(central);
    Frame2->setGeometry(Twips::rect(0, 7200, 12615, 1095));
    songLine = readOnlyBox(Frame2, Twips::rect(120, 240, 12375, 480), QString());
    songLine->setFont(timesNewRoman(17.25));
    auto *positionCaption = new QLabel(QStringLiteral("Current Position :"), Frame2);
    positionCaption->move(Twips::toPx(120), Twips::toPx(720));
    positionField = numberBox(Frame2, Twips::rect(1440, 720, 975, 285));
    auto *durationCaption = new QLabel(QStringLiteral("Song Duration :"), Frame2);
    durationCaption->move(Twips::toPx(2520), Twips::toPx(720));
    durationField = numberBox(Frame2, Twips::rect(3840, 720, 975, 285));
    auto *listCountCaption = new QLabel(QStringLiteral("List Count :"), Frame2);
    listCountCaption->move(Twips::toPx(4920), Twips::toPx(720));
    listCountField = numberBox(Frame2, Twips::rect(6240, 720, 975, 285));
    // Why the browser shows its folder as it does (one that did not answer in time).
    auto *browserStatus = new QLabel(Frame2);
    browserStatus->setObjectName(QStringLiteral("BrowserStatus"));
    browserStatus->setGeometry(Twips::rect(7320, 720, 5175, 285));

    searchStatusLine = readOnlyBox(central, Twips::rect(0, 0, 12615, 375), QString());
    // It covers the top of Frame1's area, so it stays hidden in normal use.
    searchStatusLine->setVisible(false);
}

void MainFrm::connectCore()
{
    DisplayState &d = m_core.display;
    auto *title = new ScreenRateTitle(*this);
    connect(&d, &DisplayState::captionChanged, title, &ScreenRateTitle::show);
    connect(&d, &DisplayState::listCountChanged, listCountField, &NumberField::setText);
    connect(&d, &DisplayState::songLineChanged, songLine, &QLineEdit::setText);
    connect(&d, &DisplayState::durationChanged, durationField, &NumberField::setText);
    connect(&d, &DisplayState::positionChanged, positionField, &NumberField::setText);
    // The one display connection that runs the other way: the field tells DisplayState.
    connect(positionField, &NumberField::watchedChanged, &d, &DisplayState::setShown);
    connect(&d, &DisplayState::checksChanged, this, &MainFrm::syncChecks);
    connect(m_core.transport.get(), &Transport::buttonChanged, this, [this](int i, bool pressed) {
        // Shows the transport's decision without sending it out again as a signal of the button.
        const QSignalBlocker block(POpts[i]);
        POpts[i]->setChecked(pressed);
    });
    // These functions hold this window's address, so they may be called only while it lives. They
    // read m_layout, m_tray and extras at the time of the call.
    m_core.ui.hideMainWindow = [this] { hide(); };
    m_core.ui.scrollPlaylistTo
        = [this](int row) { List1->scrollTo(m_core.model.index(row), QAbstractItemView::PositionAtTop); };
    m_core.ui.closeWindows = [this] {
        // The program's own windows in their fixed order, then anything else still showing.
        const QList<QWidget *> ordered = { m_banFrm.data(), m_opener.data(), m_saver.data() };
        // An entry is null where that window was never opened or has been deleted.
        for (QWidget *w : ordered)
            if (w)
                w->close();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != this && w->isWindow() && w->isVisible())
                w->close();
        // Set before close(), so that closeEvent lets the window go instead of sending it to the
        // tray. The main window closes last, which is why the loop above skips it.
        m_closingByProgram = true;
        close();
    };
    m_core.ui.showMainWindow = [this] { show(); };
    m_core.ui.moveMainWindow = [this](int left, int top) { m_layout->moveTo(left, top); };
    m_core.ui.showOpener = [this](bool cancelEnabled) { showOpener(cancelEnabled); };
    m_core.ui.openerShowing = [this] { return opener() != nullptr; };
    m_core.ui.showSaver = [this](bool forNew) { showSaver(forNew); };
    m_core.ui.enableInvisTimer = [this] { InvisTimer.start(); };
    // Resumes the timers held back during start-up. It needs extras, which the constructor makes
    // only after connectCore, so it must not be called before the constructor is done.
    m_core.ui.startUpEnded = [this] {
        InvisTimer.resume();
        m_tray->DoPopCheckTimer.resume();
        extras->UpdateTimer.resume();
    };
    m_core.ui.updatePopupChecks = [this] { m_tray->updatePopupChecks(); };
    m_core.ui.updateTrayTooltip = [this] { m_tray->updateTrayTooltip(); };
    m_core.ui.restoreWindows = [this] { m_tray->restoreAllWindows(); };
    m_core.ui.fillScreen = [this] { m_layout->fillScreen(); };
    m_core.ui.holdWithinScreen = [this] { m_layout->holdWithinScreen(); };
    wireStrippedWindow(m_core.ui, menuBar(), { Frame1, Frame2 }, searchStatusLine);
    connect(m_core.recent.get(), &RecentLists::changed, this, &MainFrm::syncRecentLists);
}

QList<QWidget *> MainFrm::lightShowControls() const
{
    QList<QWidget *> controls(POpts.begin(), POpts.end());
    controls << nextSongButton << Drive1 << Dir1 << File1 << labelWithText(Frame2, "List Count :")
             << labelWithText(Frame2, "Song Duration :") << labelWithText(Frame2, "Current Position :")
             << listCountField << songLine << durationField << positionField << List1 << Frame1 << Frame2;
    controls.append(QList<QWidget *>(Moves.begin(), Moves.end()));
    return controls;
}

// Each group is compared by number: a play mode of 2 checks SubMode[2] and clears items 0, 1 and
// 3. The enum values and the order of the menu items must therefore agree.
void MainFrm::syncChecks()
{
    const AppState &s = m_core.state;
    for (int i = 0; i < 4; ++i)
        SubMode[i]->setChecked(int(s.playMode) == i);
    SubMode[5]->setChecked(s.introductionMode);
    for (int i = 0; i < 3; ++i)
        SubDef[i]->setChecked(s.defaultPlay == i);
    SubHlp[6]->setChecked(s.autoUpdateCheck);
    for (int i = 0; i < 3; ++i)
        levellingItems[i]->setChecked(int(s.levelling) == i);
}

void MainFrm::syncRecentLists()
{
    const RecentLists &recent = *m_core.recent;
    SubList[13]->setVisible(recent.separatorVisible());
    // The recent lists follow the separator at 13, so entry 0 is SubList[14]. Unused entries are
    // hidden, not removed, which keeps the indexes fixed.
    for (int i = 0; i < RecentLists::Shown; ++i) {
        QString caption = recent.caption(i);
        // A list name may hold "&": shown as itself, not as a shortcut mark.
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        SubList[14 + i]->setText(caption);
        SubList[14 + i]->setVisible(recent.itemVisible(i));
    }
}

// A window that is closing counts as gone although its object still exists, so showOpener makes a
// new one instead of raising one about to vanish. saver() follows the same rule.
Opener *MainFrm::opener() const
{
    return m_opener && !m_opener->closing() ? m_opener.data() : nullptr;
}

Saver *MainFrm::saver() const
{
    return m_saver && !m_saver->closing() ? m_saver.data() : nullptr;
}

void MainFrm::showOpener(bool cancelEnabled)
{
    // Shown again while up (a list chosen in it could not be loaded): the same window.
    if (!opener())
        m_opener = new Opener(m_core);
    m_opener->setCancelEnabled(cancelEnabled);
    if (m_opener->isVisible())
        m_opener->raise();
    else
        m_opener->show();
    // It takes the keyboard, so that a name typed after start-up's message lands in it.
    m_opener->activateWindow();
}

void MainFrm::showSaver(bool forNew)
{
    if (!saver())
        m_saver = new Saver(m_core);
    // Applied to a window already up as well, so an open Save window can be switched over to the
    // new-list case.
    if (forNew)
        m_saver->setForNew();
    if (m_saver->isVisible())
        m_saver->raise();
    else
        m_saver->show();
}

void MainFrm::InvisTimer_Timer()
{
    // While start-up runs, nothing is hidden; startUpEnded resumes the timer and this method is
    // entered again.
    if (InvisTimer.holdWhile(m_core.state.startingUp))
        return;
    // The timer would otherwise repeat every millisecond and hide the window again after the user
    // brought it back.
    InvisTimer.stop();
    if (m_minSwitch)
        m_tray->goToTray();
    else
        hide(); // the Open window alone stays up, and brings the main window back
}

bool MainFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == List1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_core.transport->playSelectedOnEnter(13);
            // Keeps the key from the list view, which would otherwise also act on it.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainFrm::Form_Load(const QStringList &arguments)
{
    // Read before start-up runs, because InvisTimer_Timer later chooses by it between the tray and
    // plain hiding.
    m_minSwitch = CommandSwitches::hasMinSwitch(arguments);
    m_core.startUp->run(arguments);
}

void MainFrm::showBanList()
{
    if (!m_banFrm) {
        m_banFrm = new BanFrm(m_core, this);
        // Closing deletes the window and the QPointer turns null, so the next call builds a fresh
        // one.
        m_banFrm->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_banFrm->show();
    m_banFrm->raise();
}

BanFrm *MainFrm::banFrm() const
{
    return m_banFrm.data();
}

void MainFrm::closeEvent(QCloseEvent *event)
{
    // Only the user's close box (a close that comes from the window system) keeps the program
    // running; the program's own close and the session's end let the window close, without
    // the orderly end.
    if (!m_closingByProgram && event->spontaneous()) {
        event->ignore();
        m_tray->goToTray();
        return;
    }
    // Reached by every close that is let through, so no tray icon remains behind a closed window.
    m_tray->removeIcon();
    event->accept();
}

void MainFrm::connectBrowser()
{
    Browser &b = m_core.addRemove->browser();
    File1->setModel(&b.fileModel());
    // As with the playlist: model first, then the browser's shared selection, then the view's own
    // is deleted.
    QItemSelectionModel *defaultSelection = File1->selectionModel();
    File1->setSelectionModel(&b.fileSelection());
    delete defaultSelection;
    connect(File1, &QListView::doubleClicked, this, [this] { m_core.addRemove->addChosenFile(); });
    connect(
        Drive1, &QComboBox::activated, this, [this](int i) { m_core.addRemove->browser().chooseDrive(i); });
    // A folder opens on double click or Enter, as in a folder list.
    connect(Dir1, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // The path is copied out of the item before openFolder runs: a change of folder leads to
        // syncBrowser, which clears the list and deletes that item.
        m_core.addRemove->browser().openFolder(item->data(Qt::UserRole).toString());
    });
    connect(&b, &Browser::changed, this, &MainFrm::syncBrowser);
    syncBrowser();
}

void MainFrm::syncBrowser()
{
    const Browser &b = m_core.addRemove->browser();
    // May be null: connectBrowser makes the first call while buildControls has not yet created the
    // label.
    if (auto *status = findChild<QLabel *>(QStringLiteral("BrowserStatus")))
        status->setText(b.status());
    {
        // Refilling the box changes its current index several times; none of that is a choice by
        // the user. The inner braces end the block once the drives are in.
        const QSignalBlocker block(Drive1);
        Drive1->clear();
        for (const Browser::Drive &d : b.drives())
            Drive1->addItem(d.text);
        Drive1->setCurrentIndex(b.currentDrive());
    }
    const QSignalBlocker block(Dir1);
    Dir1->clear();
    const QStringList chain = b.folderChain();
    const auto add = [this](const QString &text, const QString &path, int depth) {
        // Passing Dir1 appends the item to the list. The indented text is for show only; the full
        // path in UserRole is what opening a folder uses.
        auto *item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + text, Dir1);
        item->setData(Qt::UserRole, path);
        return item;
    };
    for (int i = 0; i < chain.size(); ++i) {
        // The first entry of the chain keeps its full text, the others show the part after the
        // last slash: "/home/music" at i = 2 appears as "music" behind four spaces. The last
        // entry, the open folder, becomes the current row.
        QListWidgetItem *item = add(i == 0 ? chain[i] : chain[i].section(QLatin1Char('/'), -1), chain[i], i);
        if (i == chain.size() - 1)
            Dir1->setCurrentItem(item);
    }
    // Subfolders stand one level below the open folder: with a chain of 3 entries they are
    // indented by 6 spaces.
    for (const QString &sub : b.subfolders())
        add(sub, SongTypes::songPath(b.folder(), sub), int(chain.size()));
}
