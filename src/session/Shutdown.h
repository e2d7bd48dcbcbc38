#pragma once

#include <QString>

class Core;

// The orderly end and the guard against songs that crashed the previous run.
class Shutdown
{
public:
    explicit Shutdown(Core &core);

    // Saves everything, closes every window and ends the program at once.
    void saveAndEnd();
    // Start-up's check after a run that did not end in order.
    void checkAfterCrash();

    // The crash guard's questions; entry is the full entry text "<n>. <path>".
    static QString removeQuestion(const QString &entry);
    static QString banQuestion(const QString &entry);

private:
    Core &m_core;
};
