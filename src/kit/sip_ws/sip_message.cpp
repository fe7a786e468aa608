/*
 * Reads and writes SIP messages, and takes apart the addresses and URIs in their headers.
 * SipMessage::parse turns raw bytes into a start line, headers and a body, and toBytes writes them
 * out again. Header lookups compare names through sameName, so compact and long forms match, while
 * lists and parameters are cut by splitList, which respects quotes and angle brackets.
 * NameAddr::parse and SipUri::parse are lenient and mainly split text; isWellFormedUri and
 * parseSingleAddress add the strict grammar checks on top of them.
 */
#include "kit/sip_ws/sip_message.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace kit::sip {

namespace {

// Longer names and unknown single letters come back unchanged, case included, so callers still
// have to compare without case.
QString canonicalName(const QString &name)
{
    static const QList<std::pair<QString, QString>> compact{
        {"i", "Call-ID"}, {"m", "Contact"},       {"e", "Content-Encoding"}, {"l", "Content-Length"},
        {"c", "Content-Type"}, {"f", "From"},     {"s", "Subject"},          {"k", "Supported"},
        {"t", "To"},      {"v", "Via"},           {"r", "Refer-To"},         {"b", "Referred-By"},
        {"o", "Event"},   {"x", "Session-Expires"}, {"u", "Allow-Events"}};
    if (name.size() == 1) {
        for (const auto &[shortName, longName] : compact) {
            if (name.compare(shortName, Qt::CaseInsensitive) == 0) {
                return longName;
            }
        }
    }
    return name;
}

// Both sides are converted because addHeader stores names as given, while parse() stores the long
// form: "i" matches "call-id".
bool sameName(const QString &a, const QString &b)
{
    return canonicalName(a).compare(canonicalName(b), Qt::CaseInsensitive) == 0;
}

bool isToken(const QString &text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("-.!%*_+`'~").contains(c)) {
            return false;
        }
    }
    return true;
}

// Sizes beyond anything a real address needs: a peer's address longer than these is refused, not dialled.
constexpr qsizetype maxAddressLength = 4096;
// Also caps the number of a tel: URI, separators included.
constexpr qsizetype maxUserLength = 256;
constexpr qsizetype maxHostLength = 255;

bool isAlphaNum(QChar c)
{
    return c.unicode() < 128 && c.isLetterOrNumber();
}

bool isHex(QChar c)
{
    return c.unicode() < 128 && (c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c));
}

// Whether every character of text is alphanumeric, in `allowed`, or a %XX escape (RFC 3261 "escaped").
bool isEscapedText(QStringView text, QStringView allowed)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == '%') {
            // Both hex digits must lie inside the text: "%4" at the end is refused, while "%41"
            // passes and the loop jumps over its digits.
            if (i + 2 >= text.size() || !isHex(text.at(i + 1)) || !isHex(text.at(i + 2))) {
                return false;
            }
            i += 2;
        } else if (!isAlphaNum(c) && !allowed.contains(c)) {
            return false;
        }
    }
    return true;
}

// What each part of a URI allows besides alphanumerics: RFC 3261's marks "-_.!~*'()" and the part's own.
constexpr QStringView userChars = u"-_.!~*'()&=+$,;/:"; // user, and ":" password
// ";" and "=" are left out because isUriParams splits on them, so a second "=" as in ";a=b=c" is
// refused.
constexpr QStringView paramChars = u"-_.!~*'()[]/:&+$";
constexpr QStringView headerChars = u"-_.!~*'()[]/?:+$";
// Header values besides: PBXs write the "@" of a Call-ID in a Replaces value unescaped.
constexpr QStringView headerValueChars = u"-_.!~*'()[]/?:+$@";

// hostname, IPv4address or IPv6reference (RFC 3261 section 25.1).
bool isHost(const QString &host)
{
    if (host.isEmpty() || host.size() > maxHostLength) {
        return false;
    }
    if (host.startsWith('[')) {
        QHostAddress address;
        return host.endsWith(']') && address.setAddress(host.mid(1, host.size() - 2))
            && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    // One final dot is allowed: "corp.local." gives two labels, while "corp.." still holds an
    // empty one and is refused. Refusing empty labels in the loop also keeps at(0) further down
    // within bounds.
    const QStringList labels = (host.endsWith('.') ? host.chopped(1) : host).split('.');
    // "_" is no hostname character, but PBXs name hosts with it ("pbx_1.corp.local") and resolvers take it.
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-')
            || !std::all_of(
                label.cbegin(), label.cend(), [](QChar c) { return isAlphaNum(c) || c == '-' || c == '_'; })) {
            return false;
        }
    }
    // A name's last label begins with a letter; all digits is an IPv4 address.
    if (labels.last().at(0).isLetter()) {
        return true;
    }
    // With no letter at the start of the last label, only a four-part IPv4 address is left, so
    // "pbx.5" is refused.
    QHostAddress address;
    return labels.size() == 4 && address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// ";name[=value]" items of a URI (parameter characters of its kind).
bool isUriParams(QStringView params, QStringView allowed)
{
    if (params.isEmpty()) {
        return true;
    }
    if (!params.startsWith(u';')) {
        return false;
    }
    // A name may stand alone (";lr"), but "=" needs a value after it: ";lr=" is refused, and so is
    // a ";" with nothing behind it.
    for (const QStringView param : params.mid(1).split(u';')) {
        const qsizetype eq = param.indexOf(u'=');
        const QStringView name = eq < 0 ? param : param.left(eq);
        if (name.isEmpty() || !isEscapedText(name, allowed)
            || (eq >= 0 && (param.size() == eq + 1 || !isEscapedText(param.mid(eq + 1), allowed)))) {
            return false;
        }
    }
    return true;
}

bool isSipUri(const QString &text)
{
    // SipUri::parse does little more than cut the text apart, so each part is checked here against
    // the characters it may hold.
    const auto uri = SipUri::parse(text);
    if (!uri || !isHost(uri->host) || !isUriParams(uri->params, paramChars)) {
        return false;
    }
    const qsizetype at = text.indexOf('@');
    if (at >= 0 && (uri->user.isEmpty() || uri->user.size() > maxUserLength || !isEscapedText(uri->user, userChars))) {
        return false;
    }
    // The text is searched for "?" as well because "sip:host?" leaves headers empty. Splitting
    // that gives one header without "=", which is refused. A header's value may be empty, its name
    // may not.
    if (!uri->headers.isEmpty() || text.contains('?')) {
        for (const QStringView header : QStringView(uri->headers).split(u'&')) {
            const qsizetype eq = header.indexOf(u'=');
            if (eq <= 0 || !isEscapedText(header.left(eq), headerChars)
                || !isEscapedText(header.mid(eq + 1), headerValueChars)) {
                return false;
            }
        }
    }
    return true;
}

// tel:<number>[;params] (RFC 3966): a global number ("+", digits and visual separators) or a local one (hex digits,
// "*", "#" and visual separators).
bool isTelUri(const QString &text)
{
    // Skips "tel:", whose scheme isWellFormedUri has already matched. A bare "tel" leaves an empty
    // number and is refused.
    const QString rest = text.mid(4);
    const qsizetype semi = rest.indexOf(';');
    const QString number = semi < 0 ? rest : rest.left(semi);
    if (number.isEmpty() || number.size() > maxUserLength) {
        return false;
    }
    const bool global = number.startsWith('+');
    // Separators alone are no number: "+-" passes the character test but is refused for lack of a
    // digit. "*21#" is a valid local number, while a leading "+" limits the rest to decimal digits
    // and separators.
    bool digit = false;
    for (qsizetype i = global ? 1 : 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        const bool separator = QStringLiteral("-.()").contains(c);
        const bool numeral = global ? (c.unicode() < 128 && c.isDigit()) : (isHex(c) || c == '*' || c == '#');
        if (!separator && !numeral) {
            return false;
        }
        digit = digit || numeral;
    }
    if (!digit) {
        return false;
    }
    if (semi < 0) {
        return true;
    }
    for (const QStringView param : QStringView(rest).mid(semi + 1).split(u';')) {
        const qsizetype eq = param.indexOf(u'=');
        const QStringView name = eq < 0 ? param : param.left(eq);
        if (name.isEmpty()
            || !std::all_of(name.cbegin(), name.cend(), [](QChar c) { return isAlphaNum(c) || c == '-'; })
            || (eq >= 0 && (param.size() == eq + 1 || !isEscapedText(param.mid(eq + 1), paramChars)))) {
            return false;
        }
    }
    return true;
}

// Header parameters after an address: ";name[=token / host / quoted-string]" items with optional white space.
bool isHeaderParams(const QString &text)
{
    const QStringList parts = splitList(text, ';');
    if (parts.isEmpty()) {
        return true;
    }
    // splitList turns ";tag=x" into an empty part and "tag=x", so anything in the first part is
    // stray text before the first ";". A trailing ";" adds an empty last part, whose name then
    // fails isToken.
    if (!parts.first().isEmpty()) {
        return false;
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf('=');
        const QString name = (eq < 0 ? parts[i] : parts[i].left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : parts[i].mid(eq + 1).trimmed();
        const bool quoted = value.size() >= 2 && value.startsWith('"') && value.endsWith('"');
        if (!isToken(name) || (eq >= 0 && !quoted && !isToken(value) && !isHost(value))) {
            return false;
        }
    }
    return true;
}

} // namespace

// The length and the characters (printable ASCII, no space) are checked before the scheme picks a
// grammar. The scheme is compared without case, and one other than sip, sips or tel is refused.
bool isWellFormedUri(const QString &uri)
{
    if (uri.size() > maxAddressLength
        || !std::all_of(uri.cbegin(), uri.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; })) {
        return false;
    }
    const QString scheme = uri.section(':', 0, 0).toLower();
    if (scheme == "sip" || scheme == "sips") {
        return isSipUri(uri);
    }
    return scheme == "tel" && isTelUri(uri);
}

// Checks the whole text first and only then hands it to NameAddr::parse, which would also accept
// malformed input. The result is therefore either one complete address or nothing.
std::optional<NameAddr> parseSingleAddress(const QString &text)
{
    if (text.size() > maxAddressLength) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        // A broken UTF-8 sequence arrives as U+FFFD.
        if ((c.unicode() < 0x20 && c != '\t') || c.unicode() == 0x7f || c == QChar::ReplacementCharacter) {
            return std::nullopt;
        }
    }
    const QString t = text.trimmed();
    // The angle brackets and quotes outside quoted text, which must all close.
    qsizetype open = -1;
    qsizetype close = -1;
    int angles = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // The character after a backslash is skipped, so an escaped quote doesn't end the quoted
        // text. A backslash at the very end leaves the quote open, which is refused after the
        // loop.
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '<' || c == '>')) {
            ++angles;
            (c == '<' ? open : close) = i;
        } else if (!quoted && c == ',') {
            return std::nullopt; // a list of addresses
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    QString uri;
    QString params;
    if (angles == 0) {
        if (t.contains('"')) {
            return std::nullopt;
        }
        const qsizetype semi = t.indexOf(';');
        uri = semi < 0 ? t : t.left(semi);
        params = semi < 0 ? QString() : t.mid(semi);
    } else {
        // Only one "<" followed by one ">" gets through: "<<" leaves close at -1, and "><" puts it
        // before open.
        if (angles != 2 || open < 0 || close < open) {
            return std::nullopt;
        }
        const QString display = t.left(open).trimmed();
        // Quotes at both ends aren't enough, since "A" "B" has them too. splitList cuts that at
        // the space outside the quotes into two parts, so it is then tested word by word and
        // refused. An unquoted name must consist of tokens.
        const bool quotedName = display.size() >= 2 && display.startsWith('"') && display.endsWith('"')
            && splitList(display, ' ').size() == 1;
        if (!display.isEmpty() && !quotedName) {
            for (const QString &word : display.split(' ', Qt::SkipEmptyParts)) {
                if (!isToken(word)) {
                    return std::nullopt;
                }
            }
        }
        uri = t.mid(open + 1, close - open - 1);
        params = t.mid(close + 1);
    }
    // The URI is checked untrimmed, so white space just inside the brackets is refused although
    // NameAddr::parse would drop it.
    if (!isWellFormedUri(uri) || !isHeaderParams(params)) {
        return std::nullopt;
    }
    return NameAddr::parse(t);
}

std::optional<std::pair<int, QString>> parseStatusLine(const QString &line)
{
    // The reason phrase may be empty, and peers leave out the space before it too ("SIP/2.0 200").
    if (!line.startsWith(QLatin1String("SIP/2.0 ")) || line.size() < 11 || (line.size() > 11 && line.at(11) != ' ')) {
        return std::nullopt;
    }
    int status = 0;
    for (const QChar c : QStringView(line).mid(8, 3)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        status = status * 10 + c.digitValue();
    }
    if (status < 100 || status > 699) {
        return std::nullopt;
    }
    return std::pair(status, line.mid(12));
}

std::optional<int> deltaSeconds(const QString &text, int maximum)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const QChar c : t) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Capping at each digit keeps a long number from overflowing: with a maximum of 3600,
        // "99999" goes 9, 99, 999, 3600, 3600. The loop still reads to the end, so "99999x" is
        // refused rather than capped.
        value = std::min<qint64>(value * 10 + c.digitValue(), maximum);
    }
    return int(value);
}

// Cuts only at separators outside quotes and angle brackets, so a comma in a quoted display name
// or a ";" inside <...> stays in its part. Parts are trimmed but keep their quotes and
// backslashes, which unquote removes later.
QStringList splitList(const QString &value, QChar separator)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    int angle = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The escaped pair is copied whole, so an escaped quote doesn't toggle the quoted state.
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += c;
            current += value.at(++i);
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            ++angle;
        } else if (!quoted && c == '>' && angle > 0) {
            --angle;
        } else if (!quoted && angle == 0 && c == separator) {
            parts << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // Blank text gives an empty list, but once a separator was seen the last part is kept even
    // when empty: "a," gives "a" and "". isHeaderParams relies on this to notice a trailing ";".
    if (!current.trimmed().isEmpty() || !parts.isEmpty()) {
        parts << current.trimmed();
    }
    return parts;
}

QString unquote(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith('"') && t.endsWith('"')) {
        QString out;
        for (qsizetype i = 1; i + 1 < t.size(); ++i) {
            // A backslash right before the closing quote has nothing to escape and is kept as a
            // character.
            if (t.at(i) == '\\' && i + 2 < t.size()) {
                ++i;
            }
            out += t.at(i);
        }
        return out;
    }
    return t;
}

// The search starts at the second part because the first is the value itself. Parameters inside
// <...> belong to the URI and are not found. An absent parameter and one without a value both give
// an empty string.
QString headerParam(const QString &value, const QString &name)
{
    const QStringList parts = splitList(value, ';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf('=');
        const QString key = (eq < 0 ? parts[i] : parts[i].left(eq)).trimmed();
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return eq < 0 ? QString() : unquote(parts[i].mid(eq + 1));
        }
    }
    return {};
}

QString randomToken(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    out.reserve(length);
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) {
        // bounded() excludes its upper limit, and the 1 taken off sizeof is the string's
        // terminating zero, so the index runs from 0 to 35. The system generator is used so that
        // tokens can't be predicted from earlier ones.
        out += QLatin1Char(alphabet[random->bounded(int(sizeof(alphabet) - 1))]);
    }
    return out;
}

// Gives a message only when the start line, all header lines, the body length and the mandatory
// headers hold up; one malformed header line refuses the whole message.
std::optional<SipMessage> SipMessage::parse(const QByteArray &data)
{
    if (data.size() > maxSize) {
        return std::nullopt;
    }
    // The LF-only blank line is looked for only if there is no CRLF one anywhere in the data.
    qsizetype headerEnd = data.indexOf("\r\n\r\n");
    qsizetype bodyStart = headerEnd + 4;
    if (headerEnd < 0) {
        headerEnd = data.indexOf("\n\n");
        bodyStart = headerEnd + 2;
    }
    if (headerEnd < 0) {
        return std::nullopt;
    }
    const QString head = QString::fromUtf8(data.left(headerEnd));
    SipMessage message;
    // The scan stops at bodyStart, so line feeds in the body don't raise the flag.
    for (qsizetype i = 0; i < bodyStart; ++i) {
        if (data.at(i) == '\n' && (i == 0 || data.at(i - 1) != '\r')) {
            message.m_bareLineFeed = true;
            break;
        }
    }
    QStringList lines;
    // A message with lines ended by LF alone (flagged above) is still read so that it can be answered; what follows
    // such an LF and is no header goes on the line it broke.
    bool afterBareLineFeed = false;
    for (QString line : head.split('\n')) {
        // The last header line lost its line end together with the blank line and so counts as
        // bare, which has no effect because no line follows.
        const bool bare = !line.endsWith('\r');
        if (!bare) {
            line.chop(1);
        }
        const qsizetype colon = line.indexOf(':');
        // After a bare LF, "b c" is joined to the line before it, while "X: y" starts a header of
        // its own.
        const bool header = colon > 0 && isToken(line.left(colon).trimmed());
        // Folded continuation lines belong to the previous header.
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t') || (afterBareLineFeed && !header))) {
            lines.last() += ' ' + line.trimmed();
        } else {
            lines << line;
        }
        afterBareLineFeed = bare;
    }
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    // A request line must have exactly two spaces, since a doubled one gives four parts. Its URI
    // only has to be non-empty here; isWellFormedUri is the strict check.
    const QStringList start = lines.first().split(' ');
    if (lines.first().startsWith(QLatin1String("SIP/2.0 "))) {
        const auto status = parseStatusLine(lines.first());
        if (!status) {
            return std::nullopt;
        }
        std::tie(message.m_status, message.m_reason) = *status;
    } else if (start.size() == 3 && start[2] == QLatin1String("SIP/2.0") && isToken(start[0]) && !start[1].isEmpty()) {
        message.m_method = start[0];
        message.m_uri = start[1];
    } else {
        return std::nullopt;
    }
    // Folding is already undone, so each line left must be "name: value". Names are stored in
    // their long form.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) {
            return std::nullopt;
        }
        const QString name = lines[i].left(colon).trimmed();
        if (!isToken(name)) {
            return std::nullopt;
        }
        message.m_headers.append({canonicalName(name), lines[i].mid(colon + 1).trimmed()});
    }
    message.m_body = data.mid(bodyStart);
    // Without the header, everything after the blank line is the body. With it, surplus bytes are
    // cut off (10 announced, 12 received: 10 kept), and a body shorter than announced refuses the
    // message.
    if (message.hasHeader("Content-Length")) {
        bool ok = false;
        const qsizetype length = message.header("Content-Length").toLongLong(&ok);
        if (!ok || length < 0 || length > message.m_body.size()) {
            return std::nullopt;
        }
        message.m_body.truncate(length);
    }
    // The headers every transaction and dialog lookup relies on.
    const QString cseq = message.header("CSeq");
    bool cseqOk = false;
    // Requires a number that fits 32 bits, so a 0 from cseq() on a parsed message is a real 0 and
    // not a failed conversion.
    cseq.section(' ', 0, 0).toUInt(&cseqOk);
    if (message.callId().isEmpty() || message.header("From").isEmpty() || message.header("To").isEmpty()
        || message.header("Via").isEmpty() || !cseqOk || message.cseqMethod().isEmpty()) {
        return std::nullopt;
    }
    // The method in CSeq must match the request line exactly, case included. ACK and CANCEL are
    // exempt, and responses have no method to compare.
    if (message.isRequest() && message.cseqMethod() != message.m_method && message.m_method != "ACK"
        && message.m_method != "CANCEL") {
        return std::nullopt;
    }
    return message;
}

// Starts without headers: parse() would refuse its bytes until Via, From, To, Call-ID and CSeq are
// added. The same goes for response().
SipMessage SipMessage::request(const QString &method, const QString &uri)
{
    SipMessage message;
    message.m_method = method;
    message.m_uri = uri;
    return message;
}

SipMessage SipMessage::response(int status, const QString &reason)
{
    SipMessage message;
    message.m_status = status;
    message.m_reason = reason;
    return message;
}

QByteArray SipMessage::toBytes() const
{
    QByteArray out;
    if (isRequest()) {
        out += m_method.toUtf8() + ' ' + m_uri.toUtf8() + " SIP/2.0\r\n";
    } else {
        out += "SIP/2.0 " + QByteArray::number(m_status) + ' ' + m_reason.toUtf8() + "\r\n";
    }
    // A stored Content-Length, also in its compact form, is skipped and the real byte count of the
    // body written instead, so setting that header has no effect on the output.
    for (const auto &[name, value] : m_headers) {
        if (!sameName(name, "Content-Length")) {
            out += name.toUtf8() + ": " + value.toUtf8() + "\r\n";
        }
    }
    out += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n";
    out += m_body;
    return out;
}

// Gives the first match with its commas intact. A missing header and an empty one look the same
// here; hasHeader tells them apart.
QString SipMessage::header(const QString &name) const
{
    for (const auto &[key, value] : m_headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return {};
}

// Joins repeated headers and comma lists in message order, so two Via lines and one line with two
// entries read alike. It doesn't suit values with commas of their own: a Digest challenge would be
// cut into its parameters, so read that with header().
QStringList SipMessage::headerValues(const QString &name) const
{
    QStringList values;
    for (const auto &[key, value] : m_headers) {
        if (sameName(key, name)) {
            values += splitList(value, ',');
        }
    }
    return values;
}

bool SipMessage::hasHeader(const QString &name) const
{
    for (const auto &header : m_headers) {
        if (sameName(header.first, name)) {
            return true;
        }
    }
    return false;
}

// Replaces all headers of that name, in either form, with one at the end of the list, so the old
// position is lost.
void SipMessage::setHeader(const QString &name, const QString &value)
{
    removeHeader(name);
    addHeader(name, value);
}

void SipMessage::addHeader(const QString &name, const QString &value)
{
    m_headers.append({name, value});
}

// Order matters for headers such as Via: a prepended one becomes the top entry that topViaBranch
// reads.
void SipMessage::prependHeader(const QString &name, const QString &value)
{
    m_headers.prepend({name, value});
}

void SipMessage::removeHeader(const QString &name)
{
    m_headers.removeIf([&](const auto &header) { return sameName(header.first, name); });
}

// An empty body also drops the Content-Type, and the contentType argument is then ignored.
void SipMessage::setBody(const QByteArray &body, const QString &contentType)
{
    m_body = body;
    removeHeader("Content-Type");
    if (!body.isEmpty()) {
        addHeader("Content-Type", contentType);
    }
}

// Gives 0 when the header is missing or holds no number, as on a message still being built.
quint32 SipMessage::cseq() const
{
    return header("CSeq").section(' ', 0, 0, QString::SectionSkipEmpty).toUInt();
}

QString SipMessage::cseqMethod() const
{
    return header("CSeq").section(' ', 1, 1, QString::SectionSkipEmpty).trimmed();
}

// The top entry is the first one of the first Via header, even when that line lists several.
QString SipMessage::topViaBranch() const
{
    const QStringList vias = headerValues("Via");
    return vias.isEmpty() ? QString() : headerParam(vias.first(), "branch");
}

// Has no way to report failure: text that is no address still ends up in uri. Use
// parseSingleAddress where malformed input must be refused.
NameAddr NameAddr::parse(const QString &text)
{
    NameAddr result;
    QString rest = text.trimmed();
    // The first '<' outside a quoted display name ("Ventas <2>" <sip:...>).
    qsizetype open = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < rest.size() && open < 0; ++i) {
        const QChar c = rest.at(i);
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            open = i;
        }
    }
    QString paramText;
    if (open >= 0) {
        // Without a closing bracket the rest of the text becomes the URI, and display name and
        // parameters stay empty.
        const qsizetype close = rest.indexOf('>', open);
        if (close < 0) {
            result.uri = rest.mid(open + 1).trimmed();
            return result;
        }
        result.displayName = unquote(rest.left(open));
        result.uri = rest.mid(open + 1, close - open - 1).trimmed();
        paramText = rest.mid(close + 1);
    } else {
        // addr-spec form: header parameters follow the URI, and the URI has none of its own.
        const qsizetype semi = rest.indexOf(';');
        result.uri = semi < 0 ? rest : rest.left(semi);
        paramText = semi < 0 ? QString() : rest.mid(semi);
    }
    for (const QString &part : splitList(paramText, ';')) {
        if (part.isEmpty()) {
            continue;
        }
        const qsizetype eq = part.indexOf('=');
        // Values are kept with their quotes, so toString writes them back unchanged; param()
        // removes the quotes on reading.
        result.params.append({(eq < 0 ? part : part.left(eq)).trimmed(), eq < 0 ? QString() : part.mid(eq + 1).trimmed()});
    }
    return result;
}

QString NameAddr::param(const QString &name) const
{
    for (const auto &[key, value] : params) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return unquote(value);
        }
    }
    return {};
}

// The new value goes to the end and is stored as given, so a value that needs quotes must come
// already quoted.
void NameAddr::setParam(const QString &name, const QString &value)
{
    params.removeIf([&](const auto &p) { return p.first.compare(name, Qt::CaseInsensitive) == 0; });
    params.append({name, value});
}

QString NameAddr::toString() const
{
    QString out;
    if (!displayName.isEmpty()) {
        QString escaped = displayName;
        // Backslashes are doubled first; the other way round, those added in front of quotes would
        // be doubled too.
        escaped.replace('\\', "\\\\").replace('"', "\\\"");
        out += '"' + escaped + "\" ";
    }
    // The brackets are written even for an address read without them, so the URI's own ";"
    // parameters can't be mistaken for header parameters.
    out += '<' + uri + '>';
    for (const auto &[key, value] : params) {
        // An empty value is written as a bare name, so "lr" stays ";lr".
        out += ';' + key + (value.isEmpty() ? QString() : '=' + value);
    }
    return out;
}

// The order of the cuts matters. Headers go first, as their values may contain "@"; then the user,
// which may contain ";" and ":"; then the parameters, which may contain ":"; the port comes last.
// "sip:ana;x=1@host:5070;lr?a=b" gives user "ana;x=1", host "host", port 5070, params ";lr" and
// headers "a=b".
std::optional<SipUri> SipUri::parse(const QString &text)
{
    SipUri uri;
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0) {
        return std::nullopt;
    }
    uri.scheme = text.left(colon).toLower();
    if (uri.scheme != "sip" && uri.scheme != "sips") {
        return std::nullopt;
    }
    QString rest = text.mid(colon + 1);
    const qsizetype question = rest.indexOf('?');
    if (question >= 0) {
        uri.headers = rest.mid(question + 1);
        rest.truncate(question);
    }
    const qsizetype at = rest.lastIndexOf('@');
    if (at >= 0) {
        uri.user = rest.left(at);
        rest = rest.mid(at + 1);
    }
    const qsizetype semi = rest.indexOf(';');
    if (semi >= 0) {
        uri.params = rest.mid(semi);
        rest.truncate(semi);
    }
    // The colons inside an IPv6 reference are no port separator, so only one right after "]"
    // counts. For "[::1]:5070", "]:" is found at 4 and the colon is at 5; without a port, -1 + 1
    // gives 0 and the block is skipped.
    const qsizetype portColon = rest.startsWith('[') ? rest.indexOf("]:") + 1 : rest.lastIndexOf(':');
    if (portColon > 0) {
        bool ok = false;
        uri.port = rest.mid(portColon + 1).toInt(&ok);
        if (!ok || uri.port <= 0 || uri.port > 65535) {
            return std::nullopt;
        }
        rest.truncate(portColon);
    }
    uri.host = rest;
    // Only catches characters that show the text was cut wrongly; isHost checks the real host
    // grammar.
    if (uri.host.isEmpty() || uri.host.contains(QRegularExpression("[\\s<>\"]"))) {
        return std::nullopt;
    }
    return uri;
}

// params still carries its leading ";", whereas headers was stored without the "?", which is put
// back here.
QString SipUri::toString() const
{
    QString out = scheme + ':';
    if (!user.isEmpty()) {
        out += user + '@';
    }
    out += host;
    if (port > 0) {
        out += ':' + QString::number(port);
    }
    out += params;
    if (!headers.isEmpty()) {
        out += '?' + headers;
    }
    return out;
}

} // namespace kit::sip
