#include "kit/sip_ws/sdp_adapter.h"

#include <algorithm>

namespace kit::sip::sdp {

namespace {

struct Lines
{
    QList<QByteArray> lines;

    explicit Lines(const QByteArray &sdp)
    {
        for (QByteArray line : sdp.split('\n')) {
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            if (!line.isEmpty()) {
                lines << line;
            }
        }
    }

    QByteArray text() const { return lines.join("\r\n") + "\r\n"; }

    // [begin, end) of the index-th m= section; begin is the m= line.
    std::pair<qsizetype, qsizetype> section(int index) const
    {
        int seen = -1;
        qsizetype begin = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith("m=")) {
                if (begin >= 0) {
                    return {begin, i};
                }
                if (++seen == index) {
                    begin = i;
                }
            }
        }
        return begin >= 0 ? std::pair{begin, lines.size()} : std::pair{qsizetype(-1), qsizetype(-1)};
    }

    std::pair<qsizetype, qsizetype> firstAudio() const
    {
        for (int i = 0;; ++i) {
            const auto range = section(i);
            if (range.first < 0 || lines[range.first].startsWith("m=audio ")) {
                return range;
            }
        }
    }

    qsizetype sessionEnd() const
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith("m=")) {
                return i;
            }
        }
        return lines.size();
    }
};

const QList<std::pair<QByteArray, Direction>> &directionNames()
{
    static const QList<std::pair<QByteArray, Direction>> names{{"a=sendrecv", Direction::SendRecv},
                                                              {"a=sendonly", Direction::SendOnly},
                                                              {"a=recvonly", Direction::RecvOnly},
                                                              {"a=inactive", Direction::Inactive}};
    return names;
}

std::optional<Direction> directionOf(const QByteArray &line)
{
    for (const auto &[name, value] : directionNames()) {
        if (line == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

QByteArray withMids(const QByteArray &sdp)
{
    Lines l(sdp);
    for (int index = 0;; ++index) {
        const auto [begin, end] = l.section(index);
        if (begin < 0) {
            break;
        }
        bool hasMid = false;
        for (qsizetype i = begin; i < end; ++i) {
            hasMid = hasMid || (l.lines[i].startsWith("a=mid:") && l.lines[i].size() > 6);
        }
        if (!hasMid) {
            l.lines.removeIf([](const QByteArray &line) { return line == "a=mid:"; });
            l.lines.insert(l.section(index).second, "a=mid:" + QByteArray::number(index));
        }
    }
    return l.text();
}

QByteArray withMediaLevelTransport(const QByteArray &sdp)
{
    Lines l(sdp);
    QList<QByteArray> sessionLevel;
    for (qsizetype i = 0; i < l.sessionEnd(); ++i) {
        for (const char *name : {"a=setup:", "a=fingerprint:", "a=ice-ufrag:", "a=ice-pwd:"}) {
            if (l.lines[i].startsWith(name)) {
                sessionLevel.append(l.lines[i]);
            }
        }
    }
    for (int index = 0; !sessionLevel.isEmpty(); ++index) {
        const auto [begin, end] = l.section(index);
        if (begin < 0) {
            break;
        }
        QList<QByteArray> missing;
        for (const QByteArray &attribute : sessionLevel) {
            const QByteArray name = attribute.left(attribute.indexOf(':') + 1);
            const bool present = std::any_of(l.lines.cbegin() + begin, l.lines.cbegin() + end,
                [&name](const QByteArray &line) { return line.startsWith(name); });
            if (!present) {
                missing.append(attribute);
            }
        }
        for (const QByteArray &attribute : std::as_const(missing)) {
            l.lines.insert(l.section(index).second, attribute);
        }
    }
    return l.text();
}

Direction direction(const QByteArray &sdp)
{
    const Lines l(sdp);
    const auto [begin, end] = l.firstAudio();
    if (begin >= 0) {
        for (qsizetype i = begin; i < end; ++i) {
            if (const auto d = directionOf(l.lines[i])) {
                return *d;
            }
        }
    }
    for (qsizetype i = 0; i < l.sessionEnd(); ++i) {
        if (const auto d = directionOf(l.lines[i])) {
            return *d;
        }
    }
    return Direction::SendRecv;
}

QByteArray withDirection(const QByteArray &sdp, Direction direction)
{
    Lines l(sdp);
    l.lines.removeIf([](const QByteArray &line) { return directionOf(line).has_value(); });
    QByteArray name;
    for (const auto &[text, value] : directionNames()) {
        if (value == direction) {
            name = text;
        }
    }
    for (int index = 0;; ++index) {
        const auto [begin, end] = l.section(index);
        if (begin < 0) {
            break;
        }
        l.lines.insert(end, name);
    }
    return l.text();
}

Direction reversed(Direction direction)
{
    switch (direction) {
    case Direction::SendOnly:
        return Direction::RecvOnly;
    case Direction::RecvOnly:
        return Direction::SendOnly;
    case Direction::SendRecv:
    case Direction::Inactive:
        return direction;
    }
    return direction;
}

QByteArray withOrigin(const QByteArray &sdp, quint64 sessionId, quint64 version)
{
    Lines l(sdp);
    const QByteArray origin = "o=- " + QByteArray::number(sessionId) + ' ' + QByteArray::number(version)
        + " IN IP4 0.0.0.0";
    for (auto &line : l.lines) {
        if (line.startsWith("o=")) {
            line = origin;
            return l.text();
        }
    }
    l.lines.insert(qMin<qsizetype>(1, l.lines.size()), origin);
    return l.text();
}

QStringList candidates(const QByteArray &sdp)
{
    const Lines l(sdp);
    QStringList out;
    const auto [begin, end] = l.section(0);
    for (qsizetype i = qMax<qsizetype>(begin, 0); begin >= 0 && i < end; ++i) {
        if (l.lines[i].startsWith("a=candidate:")) {
            out << QString::fromUtf8(l.lines[i].mid(2));
        }
    }
    return out;
}

QByteArray withCandidates(const QByteArray &sdp, const QStringList &wanted)
{
    Lines l(sdp);
    for (int index = 0;; ++index) {
        const auto [begin, end] = l.section(index);
        if (begin < 0) {
            break;
        }
        bool present = false;
        for (qsizetype i = begin; i < end; ++i) {
            present = present || l.lines[i].startsWith("a=candidate:");
        }
        if (!present) {
            qsizetype at = end;
            for (const QString &candidate : wanted) {
                l.lines.insert(at++, "a=" + candidate.toUtf8());
            }
        }
    }
    // Default address: the first component-1 UDP candidate, so plain SIP peers see where media comes from.
    const QStringList used = candidates(l.text());
    for (const QString &candidate : used.isEmpty() ? wanted : used) {
        const QStringList f = candidate.split(' ');
        if (f.size() < 6 || f[1] != "1" || f[2].compare("udp", Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QByteArray family = f[4].contains(':') ? "IP6" : "IP4";
        for (auto &line : l.lines) {
            if (line.startsWith("c=IN ")) {
                line = "c=IN " + family + ' ' + f[4].toUtf8();
            } else if (line.startsWith("m=audio ")) {
                QList<QByteArray> parts = line.split(' ');
                parts[1] = f[5].toUtf8();
                line = parts.join(' ');
            }
        }
        break;
    }
    return l.text();
}

QByteArray withTelephoneEvent(const QByteArray &sdp, int payloadType, int clockRate)
{
    if (telephoneEvent(sdp, clockRate)) {
        return sdp;
    }
    Lines l(sdp);
    const auto [begin, end] = l.firstAudio();
    if (begin < 0) {
        return sdp;
    }
    const QByteArray pt = QByteArray::number(payloadType);
    l.lines[begin] += ' ' + pt;
    qsizetype at = end;
    for (qsizetype i = begin; i < end; ++i) {
        if (l.lines[i].startsWith("a=rtpmap:")) {
            at = i + 1;
        }
    }
    l.lines.insert(at, "a=fmtp:" + pt + " 0-16");
    l.lines.insert(at, "a=rtpmap:" + pt + " telephone-event/" + QByteArray::number(clockRate));
    return l.text();
}

QList<Codec> codecs(const QByteArray &sdp)
{
    const Lines l(sdp);
    const auto [begin, end] = l.firstAudio();
    QList<Codec> out;
    if (begin < 0) {
        return out;
    }
    const QList<QByteArray> m = l.lines[begin].split(' ');
    for (qsizetype k = 3; k < m.size(); ++k) {
        bool ok = false;
        const int pt = m[k].toInt(&ok);
        if (!ok || pt < 0 || pt > 127) {
            continue;
        }
        Codec codec;
        codec.payloadType = pt;
        const QByteArray prefix = "a=rtpmap:" + m[k] + ' ';
        for (qsizetype i = begin; i < end; ++i) {
            if (l.lines[i].startsWith(prefix)) {
                const QList<QByteArray> parts = l.lines[i].mid(prefix.size()).trimmed().split('/');
                codec.name = QString::fromUtf8(parts.value(0));
                codec.clockRate = parts.value(1).toInt();
                codec.channels = parts.size() > 2 ? parts.value(2).toInt() : 1;
            }
        }
        if (codec.name.isEmpty() && pt == 0) {
            codec.name = "PCMU";
        } else if (codec.name.isEmpty() && pt == 8) {
            codec.name = "PCMA";
        }
        if (!codec.name.isEmpty() && codec.clockRate > 0) {
            out << codec;
        }
    }
    return out;
}

std::optional<Codec> telephoneEvent(const QByteArray &sdp, int clockRate)
{
    for (const Codec &codec : codecs(sdp)) {
        if (codec.name.compare("telephone-event", Qt::CaseInsensitive) == 0 && codec.clockRate == clockRate) {
            return codec;
        }
    }
    return std::nullopt;
}

QByteArray withPayloadTypes(const QByteArray &sdp, const QList<int> &payloadTypes)
{
    Lines l(sdp);
    const auto [begin, end] = l.firstAudio();
    if (begin < 0) {
        return sdp;
    }
    QList<QByteArray> m = l.lines[begin].split(' ');
    QList<QByteArray> kept = m.mid(0, 3);
    for (qsizetype k = 3; k < m.size(); ++k) {
        if (payloadTypes.contains(m[k].toInt())) {
            kept << m[k];
        }
    }
    l.lines[begin] = kept.join(' ');
    for (qsizetype i = end - 1; i > begin; --i) {
        const QByteArray &line = l.lines[i];
        if (line.startsWith("a=rtpmap:") || line.startsWith("a=fmtp:") || line.startsWith("a=rtcp-fb:")) {
            const int pt = line.mid(line.indexOf(':') + 1).split(' ').value(0).toInt();
            if (!payloadTypes.contains(pt)) {
                l.lines.removeAt(i);
            }
        }
    }
    return l.text();
}

QString transportKey(const QByteArray &sdp)
{
    QStringList parts;
    for (const QByteArray &line : Lines(sdp).lines) {
        if (line.startsWith("a=ice-ufrag:") || line.startsWith("a=fingerprint:")) {
            parts << QString::fromUtf8(line);
        }
    }
    parts.removeDuplicates();
    return parts.join('|');
}

bool hasAudio(const QByteArray &sdp)
{
    return Lines(sdp).firstAudio().first >= 0 && sdp.startsWith("v=0");
}

} // namespace kit::sip::sdp
