#pragma once

#include <QLocale>
#include <QObject>
#include <array>

class AppSettings;
struct AppState;
class DisplayState;
class MediaPlayer;
class Playlist;
class SongAdvance;
struct UiHooks;

// The five transport toggle buttons (the window's transportButtons, 0..4) and the song information
// refresh.
// Button numbers: 0 rewind, 1 Play, 2 Pause, 3 Stop, 4 fast forward.
class Transport : public QObject
{
    Q_OBJECT
public:
    static constexpr int Rewind = 0;
    static constexpr int PlayButton = 1;
    static constexpr int PauseButton = 2;
    static constexpr int StopButton = 3;
    static constexpr int FastForward = 4;
    static constexpr int ButtonCount = 5;

    Transport(AppState &state, DisplayState &display, UiHooks &ui, MediaPlayer &player, Playlist &playlist,
        AppSettings &appSettings);
    // The song advance, made after the transport (the session wires it).
    void useSongAdvance(SongAdvance &advance) { m_advance = &advance; }

    // Releases all five buttons, then presses n (0..4) and runs its action; any other n
    // leaves all released.
    void pressButton(int n);
    void clickButton(int index);
    // A user's click on button index; the button already shows nowPressed.
    void userClicked(int index, bool nowPressed);
    void pressNextSong();
    void showSongTimes();
    void playCurrentEntry();
    void playSelectedOnEnter(int keyAscii);

    bool pressed(int index) const { return index >= 0 && index < ButtonCount && m_pressed[index]; }

    // True while the program changes the buttons; clicks do nothing meanwhile.
    bool changingButtons = false;

signals:
    // A button's pressed state changed; the window mirrors it.
    void buttonChanged(int index, bool pressed);

private:
    // A program change of a button's state: runs the click handler as a user's click would,
    // unless the button already has that state.
    void setPressed(int index, bool value);
    void onEndOfStream();

    QChar decimalSeparator();

    AppState &m_state;
    DisplayState &m_display;
    UiHooks &m_ui;
    MediaPlayer &m_player;
    Playlist &m_playlist;
    AppSettings &m_appSettings;
    SongAdvance *m_advance = nullptr;
    std::array<bool, ButtonCount> m_pressed {};
    // The separator of the locale last seen: looked up again only when the locale changes.
    QLocale m_locale { QLocale::c() };
    QChar m_separator { QLatin1Char('.') };
};
