#pragma once

#include "app/HeldTimer.h"
#include "window/MainMenus.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <array>

class BanFrm;
class Core;
class Extras;
class MainLayout;
class Tray;
class Opener;
class PlaylistDrop;
class NumberField;
class Saver;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPushButton;

// The main window: transport buttons, directory browser, playlist view, song information
// strip and the menu bar. It forwards every event to the logic in Core and mirrors its state.
class MainFrm : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainFrm(Core &core, QWidget *parent = nullptr);
    ~MainFrm() override;

    // The start-up sequence; arguments is the command line without the program name.
    void runStartUp(const QStringList &arguments);
    void setTrayPicture(const QPixmap &logo) { m_trayPicture = logo; }
    const QPixmap &trayPicture() const { return m_trayPicture; }

    // "&Ban List Controls": opens the ban list window, or brings it to the front.
    void showBanList();

    // The controls. The control frame holds the buttons, the browser and the playlist; the song
    // information frame below it the song line and the three numbers.
    std::array<QPushButton *, 5> transportButtons {}; // by Transport's button numbers
    QPushButton *nextSongButton = nullptr;
    std::array<QPushButton *, 6> moveButtons {}; // by Reorder's button numbers, To Top first
    QComboBox *driveList = nullptr;
    QListWidget *folderList = nullptr;
    QListView *fileList = nullptr; // over the browser's file list and its selection
    QListView *playlistView = nullptr;
    PlaylistDrop *playlistDrop = nullptr; // adds what is dropped on it, and imported playlists
    QFrame *controlFrame = nullptr;
    QFrame *songInfoFrame = nullptr;
    NumberField *listCountField = nullptr; // list count
    QLineEdit *songLine = nullptr; // song information line
    NumberField *durationField = nullptr; // song duration
    NumberField *positionField = nullptr; // current position
    QLineEdit *searchStatusLine = nullptr; // media search status line

    // The menus and their items, by name.
    MenuItems menus;

    // Hides the main window once start-up has ended (the Open window alone stays up).
    HeldTimer hideTimer;
    void hideAfterStartUp();

    // The Help menu, the update check and the light show.
    Extras *extras = nullptr;

    // The Open and Save windows while they are up, else null.
    Opener *opener() const;
    Saver *saver() const;

    // The ban list window while it is open, else null.
    BanFrm *banFrm() const;

    Tray *tray() const { return m_tray; }
    MainLayout *layout() const { return m_layout; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void connectCore();
    void syncChecks();
    QList<QWidget *> lightShowControls() const;
    void syncRecentLists();
    void showOpener(bool cancelEnabled);
    void showSaver(bool forNew);

    void connectBrowser();
    void syncBrowser();

    Core &m_core;
    QPixmap m_trayPicture;
    MainLayout *m_layout = nullptr;
    Tray *m_tray = nullptr;
    // Started with the switch that hides the main window: it goes to the tray.
    bool m_minSwitch = false;
    QPointer<BanFrm> m_banFrm;
    // Set by the orderly end: the close that follows is the program's own.
    bool m_closingByProgram = false;
    QPointer<Opener> m_opener;
    QPointer<Saver> m_saver;
};
