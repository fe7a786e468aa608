#pragma once

#include <QString>

namespace tervanis {

// The short CRM match shown in the screen pop for a caller.
struct CrmContactBrief
{
    QString id;
    QString name;
};

} // namespace tervanis
