/*
 * Turns the JSON answers of a phone system and a CRM into the entities the app shows, in two
 * steps. Each fromJson first copies the wire values into a plain record, and the record's other
 * methods then choose fallbacks, labels and formats from it. What a record cannot know (avatar
 * colour, own extension id, the phone asked for) is passed in by the caller. A number of the wrong
 * type throws out of fromJson, so no half-filled record is returned. The queue wallboard figures
 * skip the middle step and go straight into their summary.
 */
#include "data/models/pbx_records.h"

#include "domain/entities/json_read.h"

#include <cmath>

namespace tervanis {

namespace {

QString str(const QJsonObject &json, const char *key)
{
    return json::text(json.value(QLatin1StringView(key)));
}

qint64 integer(const QJsonObject &json, const char *key)
{
    return json::strictInt(json, QLatin1StringView(key));
}

QString firstPresent(const QJsonObject &json, std::initializer_list<QLatin1StringView> keys)
{
    return json::textFirstPresent(json, keys);
}

} // namespace

QueueStatsDto QueueStatsDto::fromJson(const QJsonObject &json)
{
    QueueStatsDto dto;
    dto.queueId = str(json, "queue_id");
    dto.queueName = str(json, "queue_name");
    dto.currentlyWaiting = integer(json, "currently_waiting");
    dto.longestWaitSeconds = integer(json, "longest_wait_seconds");
    dto.avgWaitTimeSeconds = integer(json, "avg_wait_time_seconds");
    dto.agentsAvailable = integer(json, "agents_available");
    dto.agentsTotal = integer(json, "agents_total");
    // Read apart from the integer keys because the percentage may carry a fraction. An absent key
    // leaves the default 0, while a text such as "87" refuses the whole record.
    const QJsonValue level = json.value(QLatin1StringView("service_level_percentage"));
    if (!json::isAbsent(level)) {
        if (!level.isDouble()) {
            throw json::JsonTypeError("expected a number under \"service_level_percentage\"");
        }
        // Rounds before the cut to an integer: 87.6 becomes 88, where truncation alone would give
        // 87.
        dto.serviceLevelPercentage = json::truncateToInt(std::round(level.toDouble()));
    }
    return dto;
}

CallQueue QueueStatsDto::toQueue(quint32 avatarColor) const
{
    // A longest wait below one second falls back to the average: longest 0 with average 45 shows
    // 45 seconds. When both are 0 the label is made from 0.
    const qint64 wait = longestWaitSeconds < 1 ? avgWaitTimeSeconds : longestWaitSeconds;
    CallQueue queue;
    // The name stands in for a missing id so that the queue can still be identified. If both are
    // empty the id stays empty, although the name shown becomes "Cola".
    queue.id = queueId.isEmpty() ? queueName : queueId;
    queue.name = queueName.isEmpty() ? QStringLiteral("Cola") : queueName;
    queue.waiting = currentlyWaiting;
    queue.longestWait = json::minutesSeconds(wait);
    queue.serviceLevel = serviceLevelPercentage;
    queue.agents = QString::number(agentsAvailable) + QLatin1Char('/') + QString::number(agentsTotal);
    queue.color = avatarColor;
    return queue;
}

ExtensionDto ExtensionDto::fromJson(const QJsonObject &json)
{
    ExtensionDto dto;
    dto.id = str(json, "id");
    dto.extension = str(json, "extension");
    dto.callerIdName = str(json, "caller_id_name");
    dto.callerIdNumber = str(json, "caller_id_number");
    dto.displayName = str(json, "display_name");
    dto.branchName = str(json, "branch_name");
    dto.userName = str(json, "user_name");
    dto.isActive = json::flag(json, QLatin1StringView("is_active"));
    dto.registrationStatus = str(json, "registration_status");
    return dto;
}

QString ExtensionDto::name() const
{
    // The order is the preference: caller id name, then display name, then user name. Trimming is
    // used for the test only, so a name of blanks is skipped but a chosen name keeps its outer
    // spaces.
    for (const QString *candidate : {&callerIdName, &displayName, &userName}) {
        if (!candidate->trimmed().isEmpty()) {
            return *candidate;
        }
    }
    return QStringLiteral("Ext. ") + extension;
}

QString ExtensionDto::presence() const
{
    // Tested before the registration, so an inactive extension is offline even when its phone is
    // still registered.
    if (!isActive) {
        return QStringLiteral("offline");
    }
    // Compares the whole word without regard to case: "Registered" matches "registered", but a
    // longer text that merely contains the word does not. A status outside both lists, the empty
    // one included, ends as offline.
    const auto is = [this](const char *word) {
        return registrationStatus.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (is("registered") || is("online") || is("available")) {
        return QStringLiteral("available");
    }
    if (is("busy") || is("inuse") || is("in_use") || is("ringing") || is("ring")) {
        return QStringLiteral("busy");
    }
    return QStringLiteral("offline");
}

Contact ExtensionDto::toContact(quint32 avatarColor) const
{
    Contact contact;
    contact.id = id;
    contact.name = name();
    contact.subtitle = branchName.isEmpty() ? QStringLiteral("Extensión") : branchName;
    contact.extension = extension;
    // Without a caller id number the contact is given its own extension as the number.
    contact.number = callerIdNumber.isEmpty() ? extension : callerIdNumber;
    contact.branch = branchName;
    contact.color = avatarColor;
    contact.presence = presence();
    return contact;
}

CdrDto CdrDto::fromJson(const QJsonObject &json)
{
    CdrDto dto;
    dto.id = str(json, "id");
    // Some fields are accepted under more than one key, so records that spell them either way fill
    // the same member.
    dto.uniqueId = firstPresent(json, {QLatin1StringView("uniqueid"), QLatin1StringView("unique_id")});
    dto.source = firstPresent(json, {QLatin1StringView("src"), QLatin1StringView("source")});
    dto.destination = firstPresent(json, {QLatin1StringView("dst"), QLatin1StringView("destination")});
    dto.sourceExtensionId = str(json, "source_extension_id");
    dto.sourceName
        = firstPresent(json, {QLatin1StringView("source_display_name"), QLatin1StringView("caller_id_name")});
    dto.destinationName = str(json, "dest_display_name");
    dto.disposition = str(json, "disposition");
    dto.duration = integer(json, "duration");
    dto.billsec = integer(json, "billsec");
    dto.start = firstPresent(
        json, {QLatin1StringView("start"), QLatin1StringView("call_date"), QLatin1StringView("created_at")});
    return dto;
}

bool CdrDto::isMissed() const
{
    const auto is
        = [this](const char *word) { return disposition.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
    // Zero billed seconds is enough, whatever the disposition says: "ANSWERED" with billsec 0
    // still counts as missed. "NO ANSWER" may be part of a longer text, while the other words must
    // be the whole disposition.
    return billsec == 0 || disposition.contains(QLatin1String("NO ANSWER"), Qt::CaseInsensitive) || is("MISSED")
        || is("BUSY") || is("FAILED");
}

RecentCall CdrDto::toRecentCall(const QString &extensionId) const
{
    // The test for an empty id matters: without it, a record with no source extension would equal
    // an empty extensionId and be taken for an outbound call.
    const bool outbound = !sourceExtensionId.isEmpty() && sourceExtensionId == extensionId;
    const bool missed = isMissed();
    RecentCall call;
    call.id = id;
    // Missed wins over outbound. An unanswered call the user placed gets the missed direction, yet
    // its number and name below still come from the destination, because they follow the outbound
    // flag.
    call.direction = missed ? CallDirection::missed : (outbound ? CallDirection::outbound : CallDirection::inbound);
    call.timeLabel = json::shortWhenFromText(start);
    call.number = outbound ? destination : source;
    const QString candidate = (outbound ? destinationName : sourceName).trimmed();
    // The name falls back to the number of the same side, and to "Desconocido" only when that side
    // has neither.
    if (!candidate.isEmpty()) {
        call.name = candidate;
    } else if (!call.number.isEmpty()) {
        call.name = call.number;
    } else {
        call.name = QStringLiteral("Desconocido");
    }
    // A missed call keeps the entity's own default duration, since no talk time can be shown for
    // it.
    if (!missed) {
        call.duration = json::minutesSeconds(billsec >= 1 ? billsec : duration);
    }
    call.uniqueId = uniqueId;
    call.rawStart = start;
    return call;
}

CrmContactDto CrmContactDto::fromJson(const QJsonObject &json)
{
    CrmContactDto dto;
    dto.id = str(json, "id");
    dto.firstName = str(json, "first_name");
    dto.lastName = str(json, "last_name");
    dto.email = str(json, "email");
    dto.jobTitle = str(json, "job_title");
    dto.isVip = json::flag(json, QLatin1StringView("is_vip"));
    const QJsonValue value = json.value(QLatin1StringView("lifetime_value"));
    if (!json::isAbsent(value)) {
        // Unlike the service level, this amount is kept as a double with its fraction. Absent
        // leaves 0 and any other JSON type refuses the contact.
        if (!value.isDouble()) {
            throw json::JsonTypeError("expected a number under \"lifetime_value\"");
        }
        dto.lifetimeValue = value.toDouble();
    }
    return dto;
}

CrmCard CrmContactDto::toCrmCard() const
{
    return CrmCard::forContact(isVip, lifetimeValue, email);
}

CrmContactBrief CrmContactDto::toBrief(const QString &phone) const
{
    // Trimming after the join covers a missing half: an empty first name with "Ruiz" gives "
    // Ruiz", then "Ruiz". Two empty names leave a single space, which trims to nothing and lets
    // the phone take over.
    const QString name = (firstName + QLatin1Char(' ') + lastName).trimmed();
    return CrmContactBrief {id, name.isEmpty() ? phone : name};
}

QueueSlaSummary queueSlaSummaryFromJson(const QJsonObject &data)
{
    QueueSlaSummary summary;
    summary.currentWaiting = integer(data, "current_waiting");
    summary.todayAbandoned = integer(data, "today_abandoned");
    // This call and the next are made only for the exception they throw on a wrong type; their
    // results are dropped on purpose.
    integer(data, "longest_wait");
    integer(data, "today_resolved");
    const QJsonValue sla = data.value(QLatin1StringView("sla_percentage"));
    if (!json::isAbsent(sla) && !sla.isDouble()) {
        throw json::JsonTypeError("expected a number under \"sla_percentage\"");
    }
    return summary;
}

} // namespace tervanis
