#pragma once

#include <QObject>
#include <QString>

// What the main window shows of the program's state: the caption, the song information
// strip and the splash status line. Logic writes here; windows mirror it. A setter that does
// not change the text emits nothing, so the tick can write every time at no cost.
class DisplayState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &caption() const { return m_caption; }
    const QString &listCount() const { return m_listCount; } // list count
    const QString &songLine() const { return m_songLine; } // "<n>. <song name>"
    const QString &duration() const { return m_duration; } // song duration
    const QString &position() const { return m_position; } // current position
    const QString &status() const { return m_status; } // splash progress line

    void setCaption(const QString &t) { set(m_caption, t, &DisplayState::captionChanged); }
    void setListCount(const QString &t) { set(m_listCount, t, &DisplayState::listCountChanged); }
    void setSongLine(const QString &t) { set(m_songLine, t, &DisplayState::songLineChanged); }
    void setDuration(const QString &t) { set(m_duration, t, &DisplayState::durationChanged); }
    void setPosition(const QString &t) { set(m_position, t, &DisplayState::positionChanged); }
    void setStatus(const QString &t) { set(m_status, t, &DisplayState::statusChanged); }

    // True while the song information strip can be seen: the main window is shown and not
    // minimised. Out of sight, nothing is refreshed for the eye.
    bool shown() const { return m_shown; }
    void setShown(bool shown)
    {
        if (shown == m_shown)
            return;
        m_shown = shown;
        emit shownChanged(shown);
    }

    // Check marks of the menus (play mode, Introduction, default play state, automatic
    // update) changed in the state.
    void menusChanged() { emit checksChanged(); }

signals:
    void captionChanged(const QString &);
    void listCountChanged(const QString &);
    void songLineChanged(const QString &);
    void durationChanged(const QString &);
    void positionChanged(const QString &);
    void statusChanged(const QString &);
    void checksChanged();
    void shownChanged(bool shown);

private:
    void set(QString &field, const QString &t, void (DisplayState::*signal)(const QString &))
    {
        if (field == t)
            return;
        field = t;
        emit(this->*signal)(t);
    }

    QString m_caption = QStringLiteral(" ");
    QString m_listCount = QStringLiteral("0");
    QString m_songLine;
    QString m_duration = QStringLiteral("0");
    QString m_position = QStringLiteral("0");
    QString m_status;
    bool m_shown = false;
};
