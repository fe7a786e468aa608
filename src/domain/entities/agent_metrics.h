#pragma once

#include <QString>

namespace tervanis {

// The agent's figures for today.
struct AgentMetrics
{
    qint64 totalHandledToday = 0;
    qint64 avgHandleTimeSeconds = 0;
    qint64 breakTimeSeconds = 0;
    qint64 onlineTimeSeconds = 0;

    static QString hhmm(qint64 seconds);
    static QString mmss(qint64 seconds);
};

// One entry of the PBX's pause-reason catalogue.
struct PauseReason
{
    QString code;
    QString name;
    QString color = QStringLiteral("#8A93A1");
};

} // namespace tervanis
