#pragma once

#include <QList>
#include <QString>

namespace tervanis {

struct FollowMeDestination
{
    QString number;
    QString type;
    qint64 priority = 0;
    qint64 ringTimeout = 0;
};

// The follow-me set-up of the user's extension; destinations by ascending priority.
struct FollowMeConfig
{
    QString id;
    QString name;
    bool enabled = false;
    QString strategy;
    qint64 ringTimeout = 0;
    QList<FollowMeDestination> destinations;
};

} // namespace tervanis
