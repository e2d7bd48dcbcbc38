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
    const QString &Text1() const { return m_text1; } // list count
    const QString &Text2() const { return m_text2; } // "<n>. <song name>"
    const QString &Text3() const { return m_text3; } // song duration
    const QString &Text4() const { return m_text4; } // current position
    const QString &status() const { return m_status; } // splash progress line

    void setCaption(const QString &t) { set(m_caption, t, &DisplayState::captionChanged); }
    void setText1(const QString &t) { set(m_text1, t, &DisplayState::text1Changed); }
    void setText2(const QString &t) { set(m_text2, t, &DisplayState::text2Changed); }
    void setText3(const QString &t) { set(m_text3, t, &DisplayState::text3Changed); }
    void setText4(const QString &t) { set(m_text4, t, &DisplayState::text4Changed); }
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
    void text1Changed(const QString &);
    void text2Changed(const QString &);
    void text3Changed(const QString &);
    void text4Changed(const QString &);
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
    QString m_text1 = QStringLiteral("0");
    QString m_text2;
    QString m_text3 = QStringLiteral("0");
    QString m_text4 = QStringLiteral("0");
    QString m_status;
    bool m_shown = false;
};
