/*
 * Converts the supervisor's live figures and reports from JSON into plain structs, and formats
 * durations for display. SupDashboard::fromJson is the entry for the combined view and passes its
 * nested objects on to SupSummary and SupQueueStat; the other records are read on their own. The
 * field readers turn missing or mistyped numbers into 0 and flags into false, so a partial reply
 * still gives a usable struct, but a 0 does not prove that the figure was sent.
 */
#include "domain/entities/supervisor.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// A fractional number goes through truncateToInt, while a text must be a whole number: "12" gives
// 12 and text that does not parse gives 0. Booleans, null, arrays and objects also give 0.
qint64 readInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        return isInteger(value) ? value.toInteger() : truncateToInt(value.toDouble());
    }
    if (value.isString()) {
        return parseWholeNumber(value.toString()).value_or(0);
    }
    return 0;
}

QString readStr(const QJsonValue &value)
{
    return textShortest(value);
}

// Among texts only the exact lower-case "true" counts; "True" and "1" are false.
bool readBool(const QJsonValue &value)
{
    return isTrue(value) || (value.isString() && value.toString() == "true"_L1);
}

// Keeps the fraction, which averages and percentages need, where readInt would lose it.
double readNum(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (value.isString()) {
        return parseReal(value.toString()).value_or(0.0);
    }
    return 0;
}

} // namespace

SupActiveCall SupActiveCall::fromJson(const QJsonObject &object)
{
    return SupActiveCall {
        .id = readStr(object.value("id"_L1)),
        .channel = readStr(object.value("channel"_L1)),
        .status = readStr(object.value("status"_L1)),
        .customerName = readStr(object.value("customer_name"_L1)),
        .customerIdentifier = readStr(object.value("customer_identifier"_L1)),
        .waitSeconds = readInt(object.value("wait_time_seconds"_L1)),
        .durationSeconds = readInt(object.value("duration_seconds"_L1)),
        .direction = readStr(object.value("direction"_L1)),
    };
}

SupAgent SupAgent::fromJson(const QJsonObject &object)
{
    const QJsonValue nested = object.value("agent_state"_L1);
    // The agent's fields may sit in a nested "agent_state" or directly on the object. The choice
    // is made once for the whole record, so a field missing from the nested state is not looked up
    // outside it.
    const QJsonObject state = nested.isObject() ? nested.toObject() : object;
    return SupAgent {
        .userId = readStr(state.value("user_id"_L1)),
        .userName = readStr(state.value("user_name"_L1)),
        .userEmail = readStr(state.value("user_email"_L1)),
        .status = readStr(state.value("status"_L1)),
        .statusSeconds = readInt(state.value("status_duration_seconds"_L1)),
        .currentConversations = readInt(state.value("current_conversations"_L1)),
        .maxConcurrentChats = readInt(state.value("max_concurrent_chats"_L1)),
        .sessionCalls = readInt(state.value("session_calls"_L1)),
        .isOnline = readBool(object.value("is_online"_L1)),
    };
}

QString SupAgent::displayName() const
{
    // Blanks decide only whether a value counts as present; the chosen text is returned untrimmed.
    // The user ID is the last resort and may itself be empty.
    if (!userName.trimmed().isEmpty()) {
        return userName;
    }
    if (!userEmail.trimmed().isEmpty()) {
        return userEmail;
    }
    return userId;
}

SupSummary SupSummary::fromJson(const QJsonObject &object)
{
    return SupSummary {
        .conversationsToday = readInt(object.value("total_conversations_today"_L1)),
        .resolvedToday = readInt(object.value("resolved_today"_L1)),
        .abandonedToday = readInt(object.value("abandoned_today"_L1)),
        .waiting = readInt(object.value("currently_waiting"_L1)),
        .active = readInt(object.value("currently_active"_L1)),
        .avgWaitSeconds = readNum(object.value("avg_wait_time_seconds"_L1)),
        .avgHandleSeconds = readNum(object.value("avg_handle_time_seconds"_L1)),
        .slaPercent = readNum(object.value("sla_percentage"_L1)),
    };
}

SupQueueStat SupQueueStat::fromJson(const QJsonObject &object)
{
    return SupQueueStat {
        .channel = readStr(object.value("channel"_L1)),
        .waiting = readInt(object.value("waiting"_L1)),
        .availableAgents = readInt(object.value("available_agents"_L1)),
        .longestWaitSeconds = readInt(object.value("longest_wait_seconds"_L1)),
    };
}

SupDashboard SupDashboard::fromJson(const QJsonObject &object)
{
    // Starts from the defaults, so a part that is missing or not an object leaves its section of
    // the dashboard as it was and the remaining parts are still read.
    SupDashboard dashboard;
    const QJsonValue summary = object.value("summary"_L1);
    if (summary.isObject()) {
        dashboard.summary = SupSummary::fromJson(summary.toObject());
    }
    const QJsonValue byStatus = object.value("agents_by_status"_L1);
    if (byStatus.isObject()) {
        const QJsonObject statuses = byStatus.toObject();
        // QJsonObject iterates in key order, so the statuses come out sorted by name and not in
        // the order the server wrote them.
        for (auto it = statuses.constBegin(); it != statuses.constEnd(); ++it) {
            dashboard.agentsByStatus.append({it.key(), readInt(it.value())});
        }
    }
    const QJsonValue byChannel = object.value("queues_by_channel"_L1);
    if (byChannel.isObject()) {
        const QJsonObject channels = byChannel.toObject();
        for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
            // An entry that is not an object is skipped, so there can be fewer queues than keys.
            // The map key is not used: the channel comes from the "channel" field inside the entry
            // and is empty if that is missing.
            if (it.value().isObject()) {
                dashboard.queues.append(SupQueueStat::fromJson(it.value().toObject()));
            }
        }
    }
    return dashboard;
}

AbandonmentHour AbandonmentHour::fromJson(const QJsonObject &object)
{
    return AbandonmentHour {
        .hour = readInt(object.value("hour"_L1)),
        .total = readInt(object.value("total"_L1)),
        .abandoned = readInt(object.value("abandoned"_L1)),
        .rate = readNum(object.value("abandonment_rate"_L1)),
    };
}

// The average wait is under "avg_wait_time" here, while the summary reads "avg_wait_time_seconds";
// swapping the keys would silently give 0.
SlaReport SlaReport::fromJson(const QJsonObject &object)
{
    return SlaReport {
        .responsePercent = readNum(object.value("sla_response_percentage"_L1)),
        .resolutionPercent = readNum(object.value("sla_resolution_percentage"_L1)),
        .totalConversations = readInt(object.value("total_conversations"_L1)),
        .resolutionRate = readNum(object.value("resolution_rate"_L1)),
        .abandonmentRate = readNum(object.value("abandonment_rate"_L1)),
        .avgWaitSeconds = readNum(object.value("avg_wait_time"_L1)),
    };
}

// Shows two units at a time: 3725 seconds give "1h 2m", dropping the last 5 seconds, and 125 give
// "2m 5s". The change comes at exactly 3600, so 3599 is still "59m 59s".
QString fmtDuration(qint64 seconds)
{
    // Negative input is shown as "0m 0s". The template argument is spelled out because std::max
    // can't deduce one type from a qint64 and an int.
    const qint64 total = std::max<qint64>(seconds, 0);
    if (total >= 3600) {
        return u"%1h %2m"_s.arg(total / 3600).arg((total % 3600) / 60);
    }
    return u"%1m %2s"_s.arg(total / 60).arg(total % 60);
}

} // namespace tervanis
