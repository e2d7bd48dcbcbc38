#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

class Clock;
class Core;
class QLabel;
class MainFrm;

// The first window: the logo, the product texts and the progress line of the start-up.
class Splash : public QWidget
{
    Q_OBJECT
public:
    // The window alone, with the logo of the day: shown before the rest of the program is made,
    // so that it appears at once.
    explicit Splash(const Clock &clock, QWidget *parent = nullptr);
    // The window as above, begun at once.
    Splash(Core &core, QStringList arguments, QWidget *parent = nullptr);
    ~Splash() override;

    // Lets events run until the window has been painted once, for at most boundMs.
    void waitUntilPainted(int boundMs);
    // Shows start-up's progress and starts mainWindowTimer, which makes the main window.
    void begin(Core &core, QStringList arguments);

    // 0, 1, 2 for the date logos of 25 March, 25 December and 1 January; -1 on other days.
    static int dateLogoFor(const QDate &today);
    const QPixmap &logo() const { return m_logo; }
    int logoIndex() const { return m_logoIndex; }
    QLabel *status() const { return m_status; }
    QLabel *productName() const { return m_productName; }
    QLabel *version() const { return m_version; }
    QLabel *platform() const { return m_platform; }
    MainFrm *mainWindow() const { return m_main.get(); }

    QTimer mainWindowTimer;

signals:
    // The main window exists and start-up has run.
    void mainWindowShown(MainFrm *main);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void makeMainWindow();

    Core *m_core = nullptr;
    bool m_painted = false;
    QStringList m_arguments;
    QPixmap m_logo;
    int m_logoIndex = -1;
    QLabel *m_logoPicture;
    QLabel *m_productName;
    QLabel *m_version;
    QLabel *m_platform;
    QLabel *m_status;
    std::unique_ptr<MainFrm> m_main;
};
