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
// Status code of the status line a message/sipfrag body opens with ("SIP/2.0 200 OK"): exactly three digits, 100 to
// 699. 0 when the body does not open with one (a report that says nothing a transfer could go by).
int sipfragStatus(const std::string &body);
// A decimal count a peer wrote (an expiry, an event id): 0 when it is not a plain number, at most maximum.
uint64_t boundedNumber(const std::string &text, uint64_t maximum);
// The dialog a Replaces header names (RFC 3891): its Call-ID, the tags, and whether only an early dialog may go.
struct ReplacesTarget
{
    std::string callId;
    std::string toTag;
    std::string fromTag;
    bool earlyOnly = false;
};
// False when the value is malformed (RFC 3891): no Call-ID, a tag missing or given twice, two values, control
// characters. Folded lines are read as white space.
bool parseReplaces(const std::string &value, ReplacesTarget *out);
// A target in the account's own domain, as the far party of a transfer must reach it through our registrar: when the
// registrar is on a port of its own, with that port and the transport we register on (TLS). Other URIs unchanged.
std::string throughRegistrar(const std::string &uri, const std::string &domain);
// A SIP message with its authorisation header values masked, fit for a log.
std::string maskCredentials(const std::string &message);

} // namespace pjw
