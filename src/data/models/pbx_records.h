#pragma once

#include "domain/entities/call_queue.h"
#include "domain/entities/contact.h"
#include "domain/entities/crm_brief.h"
#include "domain/entities/crm_card.h"
#include "domain/entities/recent_call.h"

#include <QJsonObject>
#include <QString>

// Wire records of the PBX and CRM look-up answers. Integer keys that hold another JSON type refuse the record
// (json::JsonTypeError); texts and flags never do.
namespace tervanis {

// The avatar colour of a name (the shared palette's colorFor); handed to the repositories that colour rows.
using AvatarColorFor = quint32 (*)(const QString &key);

// One element of the agent's queue statistics.
struct QueueStatsDto
{
    QString queueId;
    QString queueName;
    qint64 currentlyWaiting = 0;
    qint64 longestWaitSeconds = 0;
    qint64 avgWaitTimeSeconds = 0;
    qint64 agentsAvailable = 0;
    qint64 agentsTotal = 0;
    qint64 serviceLevelPercentage = 0; // rounded

    static QueueStatsDto fromJson(const QJsonObject &json);
    // The avatar colour comes from the queue name as received (queueName), chosen by the caller's palette.
    CallQueue toQueue(quint32 avatarColor) const;
};

// One PBX extension of the directory.
struct ExtensionDto
{
    QString id;
    QString extension;
    QString callerIdName;
    QString callerIdNumber;
    QString displayName;
    QString branchName;
    QString userName;
    bool isActive = false;
    QString registrationStatus;

    static ExtensionDto fromJson(const QJsonObject &json);
    // The name shown for the extension; it is also the key of its avatar colour.
    QString name() const;
    QString presence() const;
    Contact toContact(quint32 avatarColor) const;
};

// One PBX call record.
struct CdrDto
{
    QString id;
    QString uniqueId;
    QString source;
    QString destination;
    QString sourceExtensionId;
    QString sourceName;
    QString destinationName;
    QString disposition;
    qint64 duration = 0;
    qint64 billsec = 0;
    QString start;

    static CdrDto fromJson(const QJsonObject &json);
    bool isMissed() const;
    // extensionId: the record id of the user's own extension, which tells outbound calls apart.
    RecentCall toRecentCall(const QString &extensionId) const;
};

// One CRM contact found by phone.
struct CrmContactDto
{
    QString id;
    QString firstName;
    QString lastName;
    QString email;
    QString jobTitle;
    bool isVip = false;
    double lifetimeValue = 0;

    static CrmContactDto fromJson(const QJsonObject &json);
    CrmCard toCrmCard() const;
    // The trimmed "first last" name, or the phone asked for when that is empty.
    CrmContactBrief toBrief(const QString &phone) const;
};

// The wallboard figures under "data"; the keys not shown are still type-checked.
QueueSlaSummary queueSlaSummaryFromJson(const QJsonObject &data);

} // namespace tervanis
