#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

class QWidget;

// Tells when the X window manager changes what it keeps about a window outside the window's own
// geometry: the borders of its frame (_NET_FRAME_EXTENTS) and its maximised or other states
// (_NET_WM_STATE). A frame that changes without the window moving sends Qt no event of its own,
// so the window's outer rectangle changes unseen. Does nothing on other platforms.
class FrameWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit FrameWatch(QWidget &window);
    ~FrameWatch() override;

    // Whether the changes are seen (an X display); elsewhere the signals never come.
    bool watching() const { return m_installed; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // Both come after Qt has taken the change in.
    void frameChanged();
    void stateChanged();

private:
    QPointer<QWidget> m_window;
    quint32 m_frameExtents = 0; // the atoms, 0 when not known
    quint32 m_state = 0;
    bool m_installed = false;
};
