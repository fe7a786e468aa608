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

bool isHostChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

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

} // namespace

bool parseHostPort(const std::string &text, HostPort *out)
{
    std::string host = text;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            return false;
        }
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
    pl value;
    pl_set_str(&value, text.c_str());
    uri parsed;
    return uri_decode(&parsed, &value) == 0 && parsed.host.l > 0;
}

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
    const std::string base = targetUri.substr(0, targetUri.find('?'));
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
    ReplacesTarget target;
    size_t start = 0;
    bool first = true;
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) {
            end = value.size();
        }
        const std::string part = trimmed(value.substr(start, end - start));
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
            if (name == "to-tag") {
                target.toTag = param;
            } else if (name == "from-tag") {
                target.fromTag = param;
            } else if (name == "early-only") {
                target.earlyOnly = true;
            }
        }
        start = end + 1;
    }
    if (target.callId.empty() || target.toTag.empty() || target.fromTag.empty()
        || target.callId.find_first_of(" \t") != std::string::npos) {
        return false;
    }
    *out = target;
    return true;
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
