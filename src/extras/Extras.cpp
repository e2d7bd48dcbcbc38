#include "extras/Extras.h"

#include "app/AppSettings.h"
#include "app/SettingsKeys.h"
#include "extras/About.h"
#include "extras/Helper.h"
#include "extras/LightShow.h"
#include "extras/UpDater.h"
#include "extras/UpdateCheck.h"
#include "session/Core.h"
#include "window/NumberField.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>

namespace {
void showAndRaise(QWidget *w)
{
    w->show();
    w->raise();
    w->activateWindow();
}
} // namespace

Extras::Extras(Core &core, QWidget *mainWindow, const QList<QWidget *> &controls)
    : QObject(mainWindow)
    , m_core(core)
{
    m_lightShow = new LightShow(core.random, controls, this);

    UpdateTimer.setInterval(1);
    connect(&UpdateTimer, &QTimer::timeout, this, &Extras::runUpdateCheckWhenDue);
    m_core.ui.enableUpdateTimer = [this] { UpdateTimer.start(); };
}

Extras::~Extras()
{
    // The windows have no parent, so that each stands on its own on the desktop.
    delete m_upDater.data();
    // Deleting null is allowed, so windows already closed need no check.
    delete m_helper.data();
    delete m_about.data();
}

UpDater *Extras::upDater() const
{
    return m_upDater.data();
}

Helper *Extras::helper() const
{
    return m_helper.data();
}

About *Extras::about() const
{
    return m_about.data();
}

QString Extras::updateLocation() const
{
    return m_core.appSettings->read(
        Keys::UpdateUrl.section, Keys::UpdateUrl.key, Keys::UpdateUrl.defaultText);
}

UpDater *Extras::ensureUpDater()
{
    // Also true after the user has closed the window, because the QPointer cleared itself. The
    // lambda lets the window ask for the location when it needs it instead of keeping the value
    // from its creation.
    if (!m_upDater)
        m_upDater = new UpDater(m_core.dialogs, [this] { return updateLocation(); });
    return m_upDater;
}

void Extras::showHelp()
{
    if (!m_helper)
        m_helper = new Helper;
    showAndRaise(m_helper);
}

void Extras::showAbout()
{
    if (!m_about)
        m_about = new About(m_core.dialogs, m_core.random, m_core.clock);
    showAndRaise(m_about);
}

void Extras::showUpDater()
{
    // Nothing is fetched until its button is pressed.
    showAndRaise(ensureUpDater());
}

void Extras::toggleAutoUpdate()
{
    // Takes effect at the next start-up.
    m_core.state.autoUpdateCheck = !m_core.state.autoUpdateCheck;
    m_core.display.menusChanged();
}

void Extras::switchLightShow()
{
    m_lightShow->setOn(!m_lightShow->isOn());
    emit lightShowSwitched(m_lightShow->isOn());
}

void Extras::runUpdateCheckWhenDue()
{
    if (UpdateTimer.holdWhile(m_core.state.startingUp))
        return;
    UpdateTimer.stop();
    // With no update location there is nothing to ask and nothing to say.
    if (UpdateCheck::locationText(updateLocation()).isEmpty())
        return;
    // The window stays hidden unless a newer version is found.
    ensureUpDater()->checkForUpdate();
}
