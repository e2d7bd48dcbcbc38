#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

class FrameWatch;
class MainFrm;
class QListView;

// The main window's resize handler, fillScreen and the hold within the screen. It watches the
// window's own move, resize and state events, so that nothing runs while the window stands
// still.
class MainLayout : public QObject
{
    Q_OBJECT
public:
    explicit MainLayout(MainFrm &window);

    // Twips per pixel at the screen's logical resolution (15 at 96 dots per inch).
    double twipsPerPixel() const;
    // The part of the window's screen it may cover, in pixels.
    QRect workArea() const;

    // The window becomes a normal window that covers the work area.
    void fillScreen();
    // Moves the window's outer top left corner to the work area's.
    void moveToTopLeft();
    // Moves the window to a place of its own, where the desktop lets it.
    void moveTo(int left, int top);
    // False where the desktop places windows itself and ignores a client's own place (Wayland):
    // the rules that move the window are left out there, those on its size kept.
    static bool placesItsWindows();
    // One pass of the screen rules over a normal, visible window.
    void holdWithinScreen();
    // Lays the controls out for the window's present size.
    void layOutControls();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowResized();
    int toPx(double twips) const;
    QRect outerGeometry() const;
    void setOuterGeometry(const QRect &outer);
    void settleCover();
    // A list's place cut down to whole rows, and the height of one of its rows.
    QRect wholeRows(const QListView *view, const QRect &place);
    int rowHeight(const QListView *view);

    MainFrm &m_window;
    // Coalesces the events of one move or drag into one pass of the screen rules.
    QTimer m_hold;
    // After a maximise, the area the window is to cover, looked at again whenever the window or
    // its frame changed (after SettleMs of quiet), until the window manager has let go of its
    // maximised state (at most CoverHoldMs, MaxCoverTries corrections).
    static constexpr int SettleMs = 100;
    static constexpr int CoverHoldMs = 10000;
    static constexpr int MaxCoverTries = 10;
    FrameWatch *m_frames = nullptr;
    QTimer m_settle;
    QRect m_cover;
    QElapsedTimer m_coverSince;
    bool m_awaitingManager = false;
    int m_coverTries = 0;
    QString m_rowFont; // the font the row height was measured in
    int m_rowHeight = 0;
};
