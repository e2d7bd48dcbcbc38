#pragma once

#include <QWidget>
#include <array>

class QPlainTextEdit;
class QPushButton;

// The help window: three pages of fixed text, one shown at a time, chosen by three buttons
// that stay down. Closing it destroys it, so it opens on the first page each time.
class Helper : public QWidget
{
    Q_OBJECT
public:
    explicit Helper(QWidget *parent = nullptr);

    void showChosenPage(int index);

    std::array<QPushButton *, 3> pageButtons {};
    std::array<QPlainTextEdit *, 3> pageTexts {};
    QPushButton *closeButton = nullptr; // "Close"
};
