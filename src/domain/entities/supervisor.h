#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace tervanis {

// One live interaction (call or chat) as the supervisor sees it.
struct SupActiveCall
{
    QString id;
    QString channel;
    QString status;
    QString customerName;
    QString customerIdentifier;
    qint64 waitSeconds = 0;
    qint64 durationSeconds = 0;
    QString direction;

    static SupActiveCall fromJson(const QJsonObject &object);
};

// One supervised agent; its fields come from "agent_state" when the record nests one.
struct SupAgent
{
    QString userId;
    QString userName;
    QString userEmail;
    QString status;
    qint64 statusSeconds = 0;
    qint64 currentConversations = 0;
    qint64 maxConcurrentChats = 0;
    qint64 sessionCalls = 0;
    bool isOnline = false;

    static SupAgent fromJson(const QJsonObject &object);
    QString displayName() const;
};

// The day's totals of the contact centre. Figures that may be whole or real are held as reals.
struct SupSummary
{
    qint64 conversationsToday = 0;
    qint64 resolvedToday = 0;
    qint64 abandonedToday = 0;
    qint64 waiting = 0;
    qint64 active = 0;
    double avgWaitSeconds = 0;
    double avgHandleSeconds = 0;
    double slaPercent = 0;

    static SupSummary fromJson(const QJsonObject &object);
};

// The queue figures of one channel.
struct SupQueueStat
{
    QString channel;
    qint64 waiting = 0;
    qint64 availableAgents = 0;
    qint64 longestWaitSeconds = 0;

    static SupQueueStat fromJson(const QJsonObject &object);
};

struct SupDashboard
{
    SupSummary summary;
    QList<QPair<QString, qint64>> agentsByStatus; // in the order the decoded object gives (by key)
    QList<SupQueueStat> queues;

    static SupDashboard fromJson(const QJsonObject &object);
};

// The abandonment figures of one hour of the day.
struct AbandonmentHour
{
    qint64 hour = 0;
    qint64 total = 0;
    qint64 abandoned = 0;
    double rate = 0;

    static AbandonmentHour fromJson(const QJsonObject &object);
};

struct SlaReport
{
    double responsePercent = 0;
    double resolutionPercent = 0;
    qint64 totalConversations = 0;
    double resolutionRate = 0;
    double abandonmentRate = 0;
    double avgWaitSeconds = 0;

    static SlaReport fromJson(const QJsonObject &object);
};

// "1h 2m" from an hour up, "0m 59s" below; a negative count is 0.
QString fmtDuration(qint64 seconds);

} // namespace tervanis
