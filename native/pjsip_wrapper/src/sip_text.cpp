#include "sip_text.h"

#include <re.h>

#include <arpa/inet.h>

#include <cctype>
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
    const size_t at = body.find("SIP/2.0 ");
    if (at == std::string::npos || at + 11 > body.size()) {
        return 0;
    }
    int code = 0;
    for (size_t i = at + 8; i < at + 11; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(body[i]))) {
            return 0;
        }
        code = code * 10 + (body[i] - '0');
    }
    return code;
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
