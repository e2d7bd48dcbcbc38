#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

// A window's title that follows a caption changing faster than the screen can show it (the
// length check names every song it measures, two a millisecond): a change after a quiet spell
// is shown at once, and within one refresh of the screen after that only the latest text is,
// at the end of that refresh. The last caption always reaches the title, one refresh late at
// most; each title the window manager is given costs it a redraw of the title bar.
class ScreenRateTitle : public QObject
{
    Q_OBJECT
public:
    explicit ScreenRateTitle(QWidget &window);

    void show(const QString &caption);

private:
    void refreshEnded();
    int refreshMs() const;

    QWidget &m_window;
    QTimer m_refresh;
    QString m_pending;
    bool m_due = false;
};
