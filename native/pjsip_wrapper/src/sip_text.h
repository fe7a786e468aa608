#pragma once

#include <cstdint>
#include <string>

namespace pjw {

struct HostPort
{
    std::string host;
    uint16_t port = 5061;
    bool isIp = false;
};

// "host", "host:port", "[v6]" or "[v6]:port"; false for anything that is not a plain host name or address.
bool parseHostPort(const std::string &text, HostPort *out);
// A user part that cannot break out of a SIP URI or header.
bool isSafeSipToken(const std::string &text);
// A sip:/sips: URI with no white space, control characters, quotes or angle brackets, that libre can parse.
bool isSafeSipUri(const std::string &text);
// "Display Name" <uri> (just <uri> without a name), stripped of quotes and control characters.
std::string remotePartyText(const std::string &displayName, const std::string &uri);
// Refer-To value that asks the transferee to replace the given dialog at the target.
std::string replacesReferTo(
    const std::string &targetUri, const std::string &callId, const std::string &toTag, const std::string &fromTag);
// Status code of a message/sipfrag body ("SIP/2.0 200 OK"); 0 when there is none.
int sipfragStatus(const std::string &body);
// A SIP message with its authorisation header values masked, fit for a log.
std::string maskCredentials(const std::string &message);

} // namespace pjw
