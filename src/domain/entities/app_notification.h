#pragma once

#include <QString>

namespace tervanis {

// One in-app notification of the notifications panel; the notifications repository builds it.
struct AppNotification
{
    QString id;
    QString title;
    QString body;
    QString type; // picks the notification's icon
    QString timeLabel;
    bool read = false;
};

} // namespace tervanis
