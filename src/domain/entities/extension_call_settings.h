#pragma once

#include <QString>

namespace tervanis {

// The call settings of the user's own PBX extension.
struct ExtensionCallSettings
{
    bool doNotDisturb = false;
    bool callWaiting = false;
    bool callForwarding = false;
    QString forwardTo;
};

} // namespace tervanis
