#pragma once

#include <QList>
#include <QString>

namespace tervanis {

// A call waiting in a queue; no reader produces one yet.
struct WaitingCall
{
};

struct CallQueue
{
    QString id;
    QString name;
    qint64 waiting = 0;
    QString longestWait; // m:ss
    qint64 serviceLevel = 0;
    QString agents; // available/total
    quint32 color = 0;
    QList<WaitingCall> waitingCalls;
};

// The contact-centre wallboard figures.
struct QueueSlaSummary
{
    qint64 currentWaiting = 0;
    qint64 todayAbandoned = 0;
};

} // namespace tervanis
