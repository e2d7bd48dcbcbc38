/*
 * Shows the start-up window and makes the main window from a timer. The constructor with a Core
 * builds the window through the one with a Clock and then calls begin(), which stores the core and
 * the arguments and starts mainWindowTimer; without begin() the timer does not run and no main
 * window is made. makeMainWindow runs the start-up and shows MainFrm, which this object owns. The
 * logo chosen for the date serves both the splash and the tray.
 */
#include "window/Splash.h"

#include "platform/Clock.h"
#include "session/Core.h"
#include "window/Icons.h"
#include "window/MainFrm.h"
#include "window/Twips.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {
constexpr const char *Version = "20.01.03";
constexpr const char *ProductName = "Tarn Audio Player";

QFont arial(double points, bool bold)
{
    // Liberation Sans is the metric twin of Arial.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QLabel *label(QWidget *parent, const QString &text, const QFont &font, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    // Sized to its text of the moment: a label made empty needs adjustSize() again once it is
    // filled.
    l->adjustSize();
    l->move(Twips::toPx(x), Twips::toPx(y));
    return l;
}
} // namespace

// Gives the number of the date logo, or -1 for the program's own: 25 March gives 0, 25 December 1
// and 1 January 2, whatever the year.
int Splash::dateLogoFor(const QDate &today)
{
    if (today.day() == 25 && today.month() == 3)
        return 0;
    if (today.day() == 25 && today.month() == 12)
        return 1;
    if (today.day() == 1 && today.month() == 1)
        return 2;
    return -1;
}

Splash::Splash(Core &core, QStringList arguments, QWidget *parent)
    : Splash(core.clock, parent)
{
    begin(core, std::move(arguments));
}

Splash::Splash(const Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setFixedSize(Twips::toPx(8085), Twips::toPx(2670));
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(Twips::rect(120, 120, 7800, 2490));

    m_logoPicture = new QLabel(frame);
    m_logoPicture->setGeometry(Twips::rect(120, 240, 1815, 1815));
    m_logoPicture->setScaledContents(true);
    label(frame, QStringLiteral("Vostrel"), arial(18, true), 2235, 225);
    m_productName = label(frame, QString(), arial(32.25, true), 2400, 660);
    // The line names the platform the program runs on.
    m_platform = label(frame, QStringLiteral("For Linux"), arial(15.75, true), 2040, 1380);
    m_version = label(frame, QString(), arial(12, true), 3090, 1740);
    auto *small = new QLabel(QStringLiteral("Your own music"), frame);
    small->setFont(arial(8.25, false));
    small->setGeometry(Twips::rect(5880, 1620, 1815, 255));
    auto *company = new QLabel(QStringLiteral("Vostrel Productions"), frame);
    company->setFont(arial(8.25, false));
    company->setGeometry(Twips::rect(5880, 1830, 1815, 255));
    m_status = new QLabel(frame);
    m_status->setGeometry(Twips::rect(240, 2160, 7455, 255));

    // Load: the date logo, the version and the product name.
    m_logoIndex = dateLogoFor(clock.today());
    m_logo = m_logoIndex < 0 ? Icons::programLogo(64) : Icons::dateLogo(m_logoIndex, 64);
    m_logoPicture->setPixmap(m_logo);
    m_version->setText(QStringLiteral("Version ") + QLatin1String(Version));
    m_version->adjustSize();
    m_productName->setText(QLatin1String(ProductName));
    m_productName->adjustSize();
    // The name is longer than the frame has room for at its full size: shrink it to fit.
    const int room = frame->width() - m_productName->x() - Twips::toPx(120);
    QFont nameFont = m_productName->font();
    // Goes down from 32.25 points in steps of 0.75 and ends at 12 after 27 steps at the latest,
    // even if the name is still too wide. Each step needs adjustSize(), or width() would stay the
    // old one.
    while (m_productName->width() > room && nameFont.pointSizeF() > 12) {
        nameFont.setPointSizeF(nameFont.pointSizeF() - 0.75);
        m_productName->setFont(nameFont);
        m_productName->adjustSize();
    }
    setWindowIcon(Icons::programIcon());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    mainWindowTimer.setInterval(1);
    mainWindowTimer.setSingleShot(true);
    connect(&mainWindowTimer, &QTimer::timeout, this, &Splash::makeMainWindow);
}

// Defined here, where MainFrm.h is included: destroying m_main needs the whole type.
Splash::~Splash() = default;

void Splash::begin(Core &core, QStringList arguments)
{
    m_core = &core;
    m_arguments = std::move(arguments);
    connect(&core.display, &DisplayState::statusChanged, m_status, &QLabel::setText);
    // The timer fires only from an event loop, so begin() returns before MainFrm is made.
    mainWindowTimer.start();
}

void Splash::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    m_painted = true;
}

void Splash::waitUntilPainted(int boundMs)
{
    // The timer wakes the wait should nothing else come.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(boundMs);
    // Ends when the first paint has come, the window is not visible or boundMs has passed; called
    // before show() it returns at once. User input stays in the queue meanwhile.
    while (!m_painted && isVisible() && bound.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

void Splash::makeMainWindow()
{
    mainWindowTimer.stop();
    // Lets waiting events through, such as a paint of the splash, before the making of the main
    // window holds up the event loop.
    QCoreApplication::processEvents();
    // Set before MainFrm is made, so that the hook is there throughout the start-up. It only hides
    // the splash: deleting it would take the main window along.
    m_core->ui.closeSplash = [this] { hide(); };
    m_main = std::make_unique<MainFrm>(*m_core);
    m_main->runStartUp(m_arguments);
    m_main->setTrayPicture(m_logo);
    m_main->show();
    emit mainWindowShown(m_main.get());
}
