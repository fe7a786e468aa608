#pragma once

#include "domain/entities/active_call.h"

#include <QString>

#include <optional>

namespace tervanis {

// One row of the user's call history.
struct RecentCall
{
    QString id;
    CallDirection direction = CallDirection::inbound;
    QString timeLabel;
    QString name;
    std::optional<QString> duration; // absent for a missed call
    QString uniqueId;
    QString number;
    QString rawStart;
};

} // namespace tervanis
