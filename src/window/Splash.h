#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

class Core;
class QLabel;
class MainFrm;

// The first window: the logo, the product texts and the progress line of the start-up.
class Splash : public QWidget
{
    Q_OBJECT
public:
    Splash(Core &core, QStringList arguments, QWidget *parent = nullptr);
    ~Splash() override;

    // 0, 1, 2 for the date logos of 25 March, 25 December and 1 January; -1 on other days.
    static int dateLogoFor(const QDate &today);
    const QPixmap &logo() const { return m_logo; }
    int logoIndex() const { return m_logoIndex; }
    QLabel *status() const { return m_status; }
    QLabel *productName() const { return m_productName; }
    QLabel *version() const { return m_version; }
    QLabel *platform() const { return m_platform; }
    MainFrm *mainWindow() const { return m_main.get(); }

    QTimer Timer1;

signals:
    // The main window exists and start-up has run.
    void mainWindowShown(MainFrm *main);

private:
    void Timer1_Timer();

    Core &m_core;
    QStringList m_arguments;
    QPixmap m_logo;
    int m_logoIndex = -1;
    QLabel *m_imgLogo;
    QLabel *m_productName;
    QLabel *m_version;
    QLabel *m_platform;
    QLabel *m_status;
    std::unique_ptr<MainFrm> m_main;
};
