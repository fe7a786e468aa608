/*
 * Checks, builds and reads the small pieces of SIP text that the user agent takes from its host
 * and from peers: addresses, URIs, Refer-To and Replaces values, sipfrag bodies and log copies of
 * messages. The functions keep no state between calls, so their order does not matter to them.
 * Parsers report bad input by false or 0 instead of throwing, and the caller must look at that
 * result first. For a transfer, throughRegistrar settles the target URI, and replacesReferTo then
 * adds the dialog to replace when there is a consultation call. parseReplaces reads the same kind
 * of dialog description in the other direction, from a peer.
 */
#include "sip_text.h"

#include <re.h>

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace pjw {

namespace {

// Host names as PBXs name themselves: '_' is not in a DNS host name, yet internal names often carry it.
bool isHostChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// The bound 0x21 refuses the space together with the control characters. The cast keeps bytes from
// 0x80 up, such as UTF-8, from comparing as negative where char is signed, so they pass.
bool hasUnsafeChar(const std::string &text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u == 0x7f || c == '<' || c == '>' || c == '"') {
            return true;
        }
    }
    return false;
}

// Each byte outside the unreserved set becomes '%' and two hex digits, high half first: ';' is
// 0x3B, so 3 and 11 give "%3B". UTF-8 text is encoded byte by byte.
std::string percentEncode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// "host:port" or "[v6]:port", as opposed to a bare host.
bool writesPort(const std::string &hostPort)
{
    // The argument must not be empty, because front() is read at once; throughRegistrar calls this
    // only on text parseHostPort took, which is never empty. A bracketed IPv6 address has colons
    // of its own, so there only "]:" marks a port.
    return hostPort.front() == '[' ? hostPort.find("]:") != std::string::npos : hostPort.find(':') != std::string::npos;
}

} // namespace

// Read out only when the result is true: host and isIp may already be set when a bad port makes it
// fail. An absent or empty port gives 5061.
bool parseHostPort(const std::string &text, HostPort *out)
{
    std::string host = text;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            return false;
        }
        // For "[::1]:5070" the bracket closes at 4, so the host is the 3 characters from 1 and the
        // port starts at 6.
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') {
                return false;
            }
            port = text.substr(close + 2);
        }
        in6_addr v6;
        if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
            return false;
        }
        out->isIp = true;
    } else {
        const size_t colon = text.find(':');
        if (colon != std::string::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
        if (host.empty()) {
            return false;
        }
        for (const char c : host) {
            if (!isHostChar(c)) {
                return false;
            }
        }
        in_addr v4;
        out->isIp = inet_pton(AF_INET, host.c_str(), &v4) == 1;
    }
    out->host = host;
    out->port = 5061;
    if (!port.empty()) {
        // At most five digits reach stoi, so it can neither overflow nor throw; 65536 to 99999 are
        // caught by the range check.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const int value = std::stoi(port);
        if (value < 1 || value > 65535) {
            return false;
        }
        out->port = uint16_t(value);
    }
    return true;
}

bool isSafeSipToken(const std::string &text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && !std::strchr("-_.!~*'()&=+$,;?/%#", c)) {
            return false;
        }
    }
    return true;
}

bool isSafeSipUri(const std::string &text)
{
    if (text.size() > 1024 || hasUnsafeChar(text)) {
        return false;
    }
    if (text.rfind("sip:", 0) != 0 && text.rfind("sips:", 0) != 0) {
        return false;
    }
    // The pl and the decoded uri only point into text, so neither may outlive this call.
    pl value;
    pl_set_str(&value, text.c_str());
    uri parsed;
    return uri_decode(&parsed, &value) == 0 && parsed.host.l > 0;
}

// Both parts are stripped before the delimiters go on, so the quotes and angle brackets in the
// result are the ones added here. A name made up only of stripped characters counts as no name.
std::string remotePartyText(const std::string &displayName, const std::string &uri)
{
    auto clean = [](const std::string &text) {
        std::string out;
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u != 0x7f && c != '"' && c != '<' && c != '>') {
                out += c;
            }
        }
        return out;
    };
    const std::string name = clean(displayName);
    const std::string address = "<" + clean(uri) + ">";
    return name.empty() ? address : "\"" + name + "\" " + address;
}

std::string replacesReferTo(
    const std::string &targetUri, const std::string &callId, const std::string &toTag, const std::string &fromTag)
{
    // Headers the target already carries are dropped, so that Replaces is the only one.
    const std::string base = targetUri.substr(0, targetUri.find('?'));
    // The ';' and '=' inside the value are escaped too, or they would be read as part of the URI
    // around it. Call-ID "a@b" with tags 1 and 2 gives
    // "?Replaces=a%40b%3Bto-tag%3D1%3Bfrom-tag%3D2". The to-tag is the tag of the party that
    // receives the Replaces, which is why attendedTransfer passes the consultation call's remote
    // tag there.
    return base + "?Replaces=" + percentEncode(callId) + "%3Bto-tag%3D" + percentEncode(toTag) + "%3Bfrom-tag%3D"
        + percentEncode(fromTag);
}

int sipfragStatus(const std::string &body)
{
    // Only the first line counts: a status line further down is part of something else.
    if (body.size() < 11 || strncasecmp(body.data(), "SIP/2.0 ", 8) != 0) {
        return 0;
    }
    int code = 0;
    for (size_t i = 8; i < 11; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(body[i]))) {
            return 0;
        }
        code = code * 10 + (body[i] - '0');
    }
    if (body.size() > 11 && body[11] != ' ' && body[11] != '\r' && body[11] != '\n') {
        return 0; // "SIP/2.0 2001": not a three-digit code
    }
    return code >= 100 && code <= 699 ? code : 0;
}

uint64_t boundedNumber(const std::string &text, uint64_t maximum)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) {
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = first; i <= last; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return 0;
        }
        const uint64_t digit = uint64_t(text[i] - '0');
        // The division tests for overflow before the multiplication can wrap. Once the value
        // reaches maximum it stays there: with 2000000, "99999999" is cut to 2000000 at the
        // seventh digit and again at the eighth.
        value = value > (UINT64_MAX - digit) / 10 ? maximum : std::min<uint64_t>(value * 10 + digit, maximum);
    }
    return value;
}

bool parseReplaces(const std::string &value, ReplacesTarget *out)
{
    auto trimmed = [](const std::string &text) {
        const size_t first = text.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    };
    // A folded line is white space (RFC 3261 7.3.1); any other control character, and a second value after a
    // comma, make the header malformed: nothing in a Call-ID or a tag may hold one.
    std::string unfolded;
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '\r' || c == '\n') {
            size_t next = i + 1;
            if (c == '\r' && next < value.size() && value[next] == '\n') {
                ++next;
            }
            if (next >= value.size() || (value[next] != ' ' && value[next] != '\t')) {
                return false;
            }
            unfolded += ' ';
            // The loop's increment then lands on the white space that opens the continuation,
            // which is added as well. The extra blanks are trimmed around ';' and '=', but inside
            // a Call-ID or tag they make the value fail below.
            i = next - 1;
            continue;
        }
        if ((c < 0x20 && c != '\t') || c == 0x7f || c == ',') {
            return false;
        }
        unfolded += char(c);
    }
    ReplacesTarget target;
    size_t start = 0;
    bool first = true;
    bool toTagSeen = false;
    bool fromTagSeen = false;
    // The comparison includes the end, so a trailing ';' yields one last empty part, which is
    // refused for having no name.
    while (start <= unfolded.size()) {
        size_t end = unfolded.find(';', start);
        if (end == std::string::npos) {
            end = unfolded.size();
        }
        const std::string part = trimmed(unfolded.substr(start, end - start));
        if (first) {
            target.callId = part;
            first = false;
        } else {
            const size_t equals = part.find('=');
            std::string name = trimmed(part.substr(0, equals));
            for (auto &c : name) {
                c = char(std::tolower(static_cast<unsigned char>(c)));
            }
            const std::string param = equals == std::string::npos ? std::string() : trimmed(part.substr(equals + 1));
            if (name.empty()) {
                return false;
            }
            // The seen flags catch a repeat even when the first tag was empty, as in
            // "to-tag=;to-tag=5". Parameters not known here are passed over.
            if (name == "to-tag") {
                if (toTagSeen) {
                    return false;
                }
                toTagSeen = true;
                target.toTag = param;
            } else if (name == "from-tag") {
                if (fromTagSeen) {
                    return false;
                }
                fromTagSeen = true;
                target.fromTag = param;
            } else if (name == "early-only") {
                target.earlyOnly = true;
            }
        }
        start = end + 1;
    }
    // A tag written without a value counts as missing. out is set only after this check, so a
    // failure leaves it untouched.
    if (target.callId.empty() || target.toTag.empty() || target.fromTag.empty()
        || target.callId.find_first_of(" \t") != std::string::npos
        || target.toTag.find_first_of(" \t") != std::string::npos
        || target.fromTag.find_first_of(" \t") != std::string::npos) {
        return false;
    }
    *out = target;
    return true;
}

std::string throughRegistrar(const std::string &uri, const std::string &domain)
{
    if (uri.rfind("sip:", 0) != 0) {
        return uri;
    }
    HostPort registrar;
    if (!parseHostPort(domain, &registrar)) {
        return uri;
    }
    // Only a registrar on a port of its own needs naming: on the standard ports the far party finds it as it
    // finds any PBX.
    if (!writesPort(domain)) {
        return uri;
    }
    // The headers are cut off first so that an '@' or ';' in them is not taken for the URI's own,
    // and they go back on last.
    const size_t headersAt = uri.find('?');
    const std::string base = uri.substr(0, headersAt);
    const std::string headers = headersAt == std::string::npos ? std::string() : uri.substr(headersAt);
    const size_t at = base.find('@');
    // Without a user part the host starts right after "sip:", at 4. Parameters are looked for from
    // the host on, since a user part may hold a ';' too.
    const size_t hostAt = at == std::string::npos ? 4 : at + 1;
    const size_t paramsAt = base.find(';', hostAt);
    const std::string hostText = base.substr(hostAt, paramsAt == std::string::npos ? std::string::npos : paramsAt - hostAt);
    const std::string params = paramsAt == std::string::npos ? std::string() : base.substr(paramsAt);
    HostPort named;
    if (!parseHostPort(hostText, &named) || strcasecmp(named.host.c_str(), registrar.host.c_str()) != 0) {
        return uri;
    }
    // A host without a port parses as 5061, which says nothing about what was meant, so the ports
    // are compared only when one is written.
    if (writesPort(hostText) && named.port != registrar.port) {
        return uri; // another service on the registrar's host
    }
    // Only this copy is lowered for the search; the parameters keep their case in the result.
    std::string lowered = params;
    for (auto &c : lowered) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lowered.find(";transport=") != std::string::npos) {
        return uri;
    }
    return base.substr(0, hostAt) + domain + params + ";transport=tls" + headers;
}

std::string maskCredentials(const std::string &message)
{
    std::string out;
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos) {
            end = message.size();
        }
        std::string line = message.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (auto &c : name) {
                c = char(std::tolower(static_cast<unsigned char>(c)));
            }
            if (name == "authorization" || name == "proxy-authorization") {
                // The rest of the line goes, its carriage return included; the line feed is put
                // back below if there was one.
                line = line.substr(0, colon + 1) + " ***";
            }
        }
        out += line;
        if (end < message.size()) {
            out += '\n';
        }
        start = end + 1;
    }
    return out;
}

} // namespace pjw
