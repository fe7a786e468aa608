#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace kit::sip {

// One SIP request or response (RFC 3261 section 7) as text headers and a body.
class SipMessage
{
public:
    static constexpr qsizetype maxSize = 64 * 1024;

    // nullopt for anything that is not a well-formed SIP message (bad start line, missing mandatory headers,
    // Content-Length disagreeing with the body, oversize).
    static std::optional<SipMessage> parse(const QByteArray &data);
    static SipMessage request(const QString &method, const QString &uri);
    static SipMessage response(int status, const QString &reason);

    QByteArray toBytes() const;

    bool isRequest() const { return m_status == 0; }
    QString method() const { return m_method; }
    QString uri() const { return m_uri; }
    void setUri(const QString &uri) { m_uri = uri; }
    int status() const { return m_status; }
    QString reason() const { return m_reason; }

    // Header names match case-insensitively and in their compact forms ("i" is Call-ID).
    QString header(const QString &name) const;
    // Every value of a header, comma-separated lists split (outside quotes and angle brackets).
    QStringList headerValues(const QString &name) const;
    bool hasHeader(const QString &name) const;
    void setHeader(const QString &name, const QString &value);
    void addHeader(const QString &name, const QString &value);
    void prependHeader(const QString &name, const QString &value);
    void removeHeader(const QString &name);

    // Whether a line of the start line or headers ended in LF alone (RFC 3261 section 7 asks for CRLF).
    bool hasBareLineFeed() const { return m_bareLineFeed; }

    // A response this user agent made up itself (no answer in time, connection down) rather than received.
    bool isLocal() const { return m_local; }
    void setLocal(bool local) { m_local = local; }

    QByteArray body() const { return m_body; }
    void setBody(const QByteArray &body, const QString &contentType);

    // CSeq split into number and method.
    quint32 cseq() const;
    QString cseqMethod() const;
    QString callId() const { return header("Call-ID"); }
    QString topViaBranch() const;

private:
    QString m_method;
    QString m_uri;
    int m_status = 0;
    QString m_reason;
    QList<std::pair<QString, QString>> m_headers;
    QByteArray m_body;
    bool m_local = false;
    bool m_bareLineFeed = false;
};

// A name-addr or addr-spec with header parameters: "Bob" <sip:bob@example.com>;tag=1928.
struct NameAddr
{
    QString displayName;
    QString uri;
    QList<std::pair<QString, QString>> params;

    static NameAddr parse(const QString &text);
    QString param(const QString &name) const;
    void setParam(const QString &name, const QString &value);
    QString toString() const;
};

// The parts of a SIP URI the user agent needs.
struct SipUri
{
    QString scheme;
    QString user;
    QString host;
    int port = 0;
    QString params; // ";transport=ws" etc., as written
    QString headers; // after "?", percent-encoded, as written

    static std::optional<SipUri> parse(const QString &text);
    QString toString() const;
};

// Whether uri is one well-formed sip: or sips: URI (RFC 3261 section 25.1) or tel: URI (RFC 3966) of a sane size:
// what a peer may ask this user agent to call.
bool isWellFormedUri(const QString &uri);
// One name-addr or addr-spec (RFC 3261 section 20.10) whose URI passes isWellFormedUri; nullopt for anything else:
// two addresses, an unclosed "<", a control character, a broken UTF-8 sequence.
std::optional<NameAddr> parseSingleAddress(const QString &text);

// "SIP/2.0 <3 digits> <reason>" with a status of 100 to 699 (RFC 3261 section 7.2): the status and the reason, which
// may be missing.
std::optional<std::pair<int, QString>> parseStatusLine(const QString &line);

// A delta-seconds value (RFC 3261 section 25.1: digits only) held to `maximum` however many digits a peer wrote;
// nullopt when the text is not one.
std::optional<int> deltaSeconds(const QString &text, int maximum);
// The longest a Qt timer runs: its interval is an int of milliseconds (about 24.8 days).
constexpr int timerLimitSeconds = 2'000'000;

QStringList splitList(const QString &value, QChar separator);
QString headerParam(const QString &value, const QString &name);
QString unquote(const QString &text);
QString randomToken(int length = 16);

} // namespace kit::sip
