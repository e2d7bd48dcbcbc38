#pragma once

#include <QObject>
#include <array>

class Core;

// The five transport toggle buttons POpts(0..4) and the song information refresh.
class Transport : public QObject
{
    Q_OBJECT
public:
    explicit Transport(Core &core);

    // Releases all five buttons, then presses n (0..4) and runs its action.
    void ChangePOpts(int n);
    void POpts_Click(int index);
    // A user's click on button index; the button already shows nowPressed.
    void userClicked(int index, bool nowPressed);
    void Command2_Click();
    void DoSngInf();
    void List1_DblClick();
    void List1_KeyPress(int keyAscii);

    bool pressed(int index) const { return m_pressed.at(index); }

signals:
    // A button's pressed state changed; the window mirrors it.
    void buttonChanged(int index, bool pressed);

private:
    Core &m_core;
    std::array<bool, 5> m_pressed{};
};
