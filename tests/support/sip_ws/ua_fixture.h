#pragma once

#include "kit/sip_ws/sip_user_agent.h"

#include <QString>

namespace tervanis::test {

// Settings of a user agent that registers user@localhost through the test server at url, trusting caFile.
// Media stays on loopback with test sources and sinks in place of devices.
inline kit::sip::UserAgentSettings uaSettings(const QString &url, const QString &caFile, const QString &user,
                                              const QString &password)
{
    kit::sip::UserAgentSettings settings;
    settings.serverUrl = QUrl(url);
    settings.aor = "sip:" + user + "@localhost";
    settings.authUser = user;
    settings.password = password;
    settings.displayName = user.left(1).toUpper() + user.mid(1);
    settings.userAgent = "kit-sip test";
    settings.extraCaFile = caFile;
    settings.media.iceAddresses = {"127.0.0.1"};
    settings.media.sourceDescription = "audiotestsrc is-live=true wave=sine volume=0.3 freq=440";
    settings.media.sinkDescription = "fakesink sync=false";
    return settings;
}

} // namespace tervanis::test
