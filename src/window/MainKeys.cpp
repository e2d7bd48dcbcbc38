#include "window/MainKeys.h"

#include "playback/MediaControls.h"
#include "playback/Transport.h"
#include "session/Core.h"
#include "window/MainFrm.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <functional>

namespace {

bool isTextBox(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

// Claims the window's keys for the focus widget when they must not act: Qt asks the focus widget
// and its parents first (a shortcut override) and, once one accepts, gives the key to the focus
// widget instead of the shortcut.
class KeyGate : public QObject
{
public:
    KeyGate(MainFrm &window, QList<QKeySequence> keys)
        : QObject(&window)
        , m_window(window)
        , m_keys(std::move(keys))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride || watched != &m_window)
            return false;
        const bool stripped = !m_window.controlFrame->isVisible();
        if (!stripped && !isTextBox(QApplication::focusWidget()))
            return false;
        // The keypad's keys count as the others, as they do for shortcuts.
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        if (!m_keys.contains(pressed))
            return false;
        event->accept();
        return true;
    }

private:
    MainFrm &m_window;
    QList<QKeySequence> m_keys;
};

} // namespace

namespace MainKeys {

void install(MainFrm &w, Core &core)
{
    QList<QKeySequence> keys;
    const auto onItem = [&keys](QAction *item, const QKeySequence &key) {
        item->setShortcut(key);
        keys << key;
    };
    // The menu items' own keys, shown in their menus.
    onItem(w.menus.loadList, QKeySequence(Qt::CTRL | Qt::Key_O));
    onItem(w.menus.searchList, QKeySequence(Qt::CTRL | Qt::Key_F));
    onItem(w.menus.removeSelectedSongs, QKeySequence(Qt::Key_Delete));
    onItem(w.menus.nextSong, QKeySequence(Qt::Key_MediaNext));
    onItem(w.menus.previousSong, QKeySequence(Qt::Key_MediaPrevious));

    // Keys without an item: actions of the window itself.
    const auto onWindow = [&w, &keys](const QKeySequence &key, std::function<void()> operation) {
        auto *action = new QAction(&w);
        action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, &w, std::move(operation));
        w.addAction(action);
        keys << key;
    };
    // As a click on the Play or Pause button.
    onWindow(QKeySequence(Qt::Key_Space), [&w, &core] {
        const bool playing = core.transport->pressed(Transport::PlayButton);
        w.transportButtons[playing ? Transport::PauseButton : Transport::PlayButton]->click();
    });
    onWindow(QKeySequence(Qt::Key_MediaPlay), [&core] { MediaControls::play(*core.transport); });
    onWindow(QKeySequence(Qt::Key_MediaPause), [&core] { MediaControls::pause(*core.transport); });
    onWindow(
        QKeySequence(Qt::Key_MediaTogglePlayPause), [&core] { MediaControls::playPause(*core.transport); });
    onWindow(QKeySequence(Qt::Key_MediaStop), [&core] { MediaControls::stop(*core.transport); });

    new KeyGate(w, keys);
}

} // namespace MainKeys
