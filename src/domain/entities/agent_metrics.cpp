/*
 * Formats second counts as short display text.
 */
#include "domain/entities/agent_metrics.h"

#include "domain/entities/json_read.h"

namespace tervanis {

// Integer division drops leftover seconds, and minutes are not padded: 3725 gives "1h 2m".
QString AgentMetrics::hhmm(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes) + QLatin1Char('m');
}

QString AgentMetrics::mmss(qint64 seconds)
{
    return json::minutesSeconds(seconds);
}

} // namespace tervanis
