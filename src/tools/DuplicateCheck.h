#pragma once

#include <QElapsedTimer>
#include <QString>

class Core;

// "Check For Duplicates": songs of the same name (letter case counts), wherever they lie; in
// each run of equal names in the sort order the first stays and the others go, asked about
// one by one or not, as the user chooses.
class DuplicateCheck
{
public:
    // The progress texts let events run at most this often, so that a long list stays fast.
    static constexpr int EventIntervalMs = 33;

    explicit DuplicateCheck(Core &core);

    void ChkDups();

    static QString duplicateQuestion(const QString &name);

private:
    void letEventsRun();

    Core &m_core;
    QElapsedTimer m_sinceEvents;
};
