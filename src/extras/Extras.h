#pragma once

#include "app/HeldTimer.h"

#include <QObject>
#include <QPointer>

class About;
class Core;
class Helper;
class LightShow;
class QWidget;
class UpDater;

// The main window's Help menu, the automatic update check and the light show, with the
// windows they open.
class Extras : public QObject
{
    Q_OBJECT
public:
    // controls: the main window's controls the light show colours.
    Extras(Core &core, QWidget *mainWindow, const QList<QWidget *> &controls);
    ~Extras() override;

    // The Help menu's items.
    void showHelp();
    void showAbout();
    void showUpDater();
    void toggleAutoUpdate();
    // The Misc menu's light show item; its check mark follows the light show.
    void switchLightShow();

    // Runs the update check once, after start-up has ended.
    HeldTimer updateCheckTimer;
    void runUpdateCheckWhenDue();

    LightShow &lightShow() { return *m_lightShow; }

    // The windows while they exist, else null.
    UpDater *upDater() const;
    Helper *helper() const;
    About *about() const;

signals:
    // The light show went on or off; the Misc menu's check mark follows it.
    void lightShowSwitched(bool on);

private:
    QString updateLocation() const;
    UpDater *ensureUpDater();

    Core &m_core;
    LightShow *m_lightShow;
    QPointer<UpDater> m_upDater;
    QPointer<Helper> m_helper;
    QPointer<About> m_about;
};
