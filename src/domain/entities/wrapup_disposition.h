#pragma once

#include <QString>

// The outbound campaigns have a record of the same name; this one is the after-call wrap-up outcome.
namespace tervanis::wrapup {

struct Disposition
{
    QString code; // never empty
    QString name;
    QString category;
};

} // namespace tervanis::wrapup
