/*
 * Edits session descriptions as plain lines of text, so that a SIP peer and webrtcbin can each
 * read what the other wrote. The functions parse their input into Lines, walk the session part and
 * the m= sections, and return either a description joined with CRLF or the facts read from it. The
 * rewrites copy into a second Lines or edit the first in place, and nothing but a constant table
 * outlives a call. forWebrtcbin chains three of the rewrites for a far end's description, while
 * codecs also serves telephoneEvent, which withTelephoneEvent asks before it adds anything.
 */
#include "kit/sip_ws/sdp_adapter.h"

#include <QHash>
#include <QSet>

namespace kit::sip::sdp {

namespace {

// The lines of a description with the place of each m= line, found in one pass: every helper below reads or
// rewrites a description in time linear in its size, whatever a peer puts in it.
struct Lines
{
    QList<QByteArray> lines;
    // These are positions in lines, so they go stale once a line is inserted or removed, until
    // index() runs again. Changing a line's text in place keeps them valid.
    QList<qsizetype> starts; // index of each m= line

    // Starts empty for building an output. Appending to lines does not fill starts, which is
    // enough for text(), but section() and firstAudio() need index() first.
    Lines() = default;
    explicit Lines(const QByteArray &sdp)
    {
        // Splitting at LF and dropping one CR takes both line endings. Empty lines go too, so the
        // end of the last line leaves no stray entry; text() writes that terminator again.
        for (QByteArray line : sdp.split('\n')) {
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            if (!line.isEmpty()) {
                lines << line;
            }
        }
        index();
    }

    void index()
    {
        starts.clear();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith("m=")) {
                starts << i;
            }
        }
    }

    QByteArray text() const { return lines.join("\r\n") + "\r\n"; }

    qsizetype sectionCount() const { return starts.size(); }

    // [begin, end) of the index-th m= section; begin is the m= line.
    std::pair<qsizetype, qsizetype> section(qsizetype index) const
    {
        // Callers test begin < 0 for a section that does not exist.
        if (index < 0 || index >= starts.size()) {
            return {-1, -1};
        }
        return {starts[index], index + 1 < starts.size() ? starts[index + 1] : lines.size()};
    }

    std::pair<qsizetype, qsizetype> firstAudio() const
    {
        for (qsizetype k = 0; k < starts.size(); ++k) {
            if (lines[starts[k]].startsWith("m=audio ")) {
                return section(k);
            }
        }
        return {-1, -1};
    }

    qsizetype sessionEnd() const { return starts.isEmpty() ? lines.size() : starts.first(); }

    // The session part for -1, else the index-th section.
    std::pair<qsizetype, qsizetype> part(qsizetype index) const
    {
        // Walking k from -1 to sectionCount() - 1 visits each line exactly once and in order,
        // which is how the rewrites below copy a whole description.
        return index < 0 ? std::pair<qsizetype, qsizetype> {0, sessionEnd()} : section(index);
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
        // The whole line must match, so an attribute that merely begins with one of these names is
        // left alone.
        if (line == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

QByteArray withMids(const QByteArray &sdp)
{
    const Lines l(sdp);
    QList<bool> missing(l.sectionCount(), true);
    for (qsizetype k = 0; k < l.sectionCount(); ++k) {
        const auto [begin, end] = l.section(k);
        for (qsizetype i = begin; i < end && missing[k]; ++i) {
            // "a=mid:" is six characters, so a line of just that size carries no value and its
            // section counts as lacking one.
            missing[k] = !(l.lines[i].startsWith("a=mid:") && l.lines[i].size() > 6);
        }
    }
    // An empty a=mid: goes once any section is given its index instead.
    const bool anyMissing = missing.contains(true);
    Lines out;
    out.lines.reserve(l.lines.size() + l.sectionCount());
    for (qsizetype k = -1; k < l.sectionCount(); ++k) {
        const auto [begin, end] = l.part(k);
        for (qsizetype i = begin; i < end; ++i) {
            if (!(anyMissing && l.lines[i] == "a=mid:")) {
                out.lines << l.lines[i];
            }
        }
        if (k >= 0 && missing[k]) {
            // The section's own index is the value: when the second of two sections has no mid, it
            // ends with "a=mid:1".
            out.lines << "a=mid:" + QByteArray::number(k);
        }
    }
    return out.text();
}

QByteArray withMediaLevelTransport(const QByteArray &sdp)
{
    const Lines l(sdp);
    // One of each: a section needs one, and a peer's repeats must not multiply with its sections.
    QList<QByteArray> sessionLevel;
    for (const char *name : {"a=setup:", "a=fingerprint:", "a=ice-ufrag:", "a=ice-pwd:"}) {
        for (qsizetype i = 0; i < l.sessionEnd(); ++i) {
            if (l.lines[i].startsWith(name)) {
                // The first line of each name wins; the break skips any repeats.
                sessionLevel.append(l.lines[i]);
                break;
            }
        }
    }
    Lines out;
    out.lines.reserve(l.lines.size() + l.sectionCount() * sessionLevel.size());
    for (qsizetype k = -1; k < l.sectionCount(); ++k) {
        const auto [begin, end] = l.part(k);
        QSet<QByteArray> present;
        for (qsizetype i = begin; i < end; ++i) {
            out.lines << l.lines[i];
            const qsizetype colon = l.lines[i].indexOf(':');
            if (k >= 0 && colon > 0) {
                // The key is the name with its colon, so "a=setup:active" is noted as "a=setup:"
                // and compares equal to whatever value the session level has.
                present.insert(l.lines[i].left(colon + 1));
            }
        }
        for (const QByteArray &attribute : std::as_const(sessionLevel)) {
            // A section's own attribute is kept over the session's, and each of the four is judged
            // separately.
            if (k >= 0 && !present.contains(attribute.left(attribute.indexOf(':') + 1))) {
                out.lines << attribute;
            }
        }
    }
    return out.text();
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
    // Reached when the audio section writes no direction, or when there is no audio section at
    // all.
    const qsizetype sessionEnd = l.sessionEnd();
    for (qsizetype i = 0; i < sessionEnd; ++i) {
        if (const auto d = directionOf(l.lines[i])) {
            return *d;
        }
    }
    return Direction::SendRecv;
}

// Acts on every section, not just audio. Session-level lines are removed as well, so nothing
// contradicts the new value; a description without sections ends up with no direction line.
QByteArray withDirection(const QByteArray &sdp, Direction direction)
{
    const Lines l(sdp);
    QByteArray name;
    for (const auto &[text, value] : directionNames()) {
        if (value == direction) {
            name = text;
        }
    }
    // Every direction line goes; each section ends with the one asked for.
    Lines out;
    out.lines.reserve(l.lines.size() + l.sectionCount());
    for (qsizetype k = -1; k < l.sectionCount(); ++k) {
        const auto [begin, end] = l.part(k);
        for (qsizetype i = begin; i < end; ++i) {
            if (!directionOf(l.lines[i])) {
                out.lines << l.lines[i];
            }
        }
        if (k >= 0) {
            out.lines << name;
        }
    }
    return out.text();
}

QByteArray forWebrtcbin(const QByteArray &remote)
{
    // This overwrites the direction the peer wrote, so a caller that needs it must read
    // direction() from the untouched description.
    return withDirection(withMediaLevelTransport(withMids(remote)), Direction::SendRecv);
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
    // Without an o= line the new one goes second, right after v=; qMin keeps the position valid
    // when there are no lines. The insertion makes starts stale, but only text() is used
    // afterwards.
    l.lines.insert(qMin<qsizetype>(1, l.lines.size()), origin);
    return l.text();
}

namespace {

QStringList candidatesIn(const Lines &l)
{
    QStringList out;
    const auto [begin, end] = l.section(0);
    // With no section begin is -1: qMax keeps the index from going negative and the begin test
    // keeps the loop from running.
    for (qsizetype i = qMax<qsizetype>(begin, 0); begin >= 0 && i < end; ++i) {
        if (l.lines[i].startsWith("a=candidate:")) {
            out << QString::fromUtf8(l.lines[i].mid(2));
        }
    }
    return out;
}

} // namespace

QStringList candidates(const QByteArray &sdp)
{
    return candidatesIn(Lines(sdp));
}

QByteArray withCandidates(const QByteArray &sdp, const QStringList &wanted)
{
    const Lines in(sdp);
    Lines l;
    l.lines.reserve(in.lines.size() + in.sectionCount() * wanted.size());
    for (qsizetype k = -1; k < in.sectionCount(); ++k) {
        const auto [begin, end] = in.part(k);
        bool present = false;
        for (qsizetype i = begin; i < end; ++i) {
            // One candidate is enough to leave a section as it is; the wanted ones are never mixed
            // with those already there.
            present = present || in.lines[i].startsWith("a=candidate:");
            l.lines << in.lines[i];
        }
        if (k >= 0 && !present) {
            for (const QString &candidate : wanted) {
                l.lines << "a=" + candidate.toUtf8();
            }
        }
    }
    // The output was built by appending, so its sections must be indexed before candidatesIn can
    // find the first one.
    l.index();
    // Default address: the first component-1 UDP candidate, so plain SIP peers see where media comes from.
    const QStringList used = candidatesIn(l);
    for (const QString &candidate : used.isEmpty() ? wanted : used) {
        // Split at spaces, f[1] is the component, f[2] the transport, f[4] the address and f[5]
        // the port. The size test must come first, since it guards the later indexes.
        const QStringList f = candidate.split(' ');
        if (f.size() < 6 || f[1] != "1" || f[2].compare("udp", Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QByteArray family = f[4].contains(':') ? "IP6" : "IP4";
        // Applies to each c= line, the session's included, and to each audio section. With port
        // 40000, "m=audio 9 RTP/AVP 0" becomes "m=audio 40000 RTP/AVP 0".
        for (auto &line : l.lines) {
            if (line.startsWith("c=IN ")) {
                line = "c=IN " + family + ' ' + f[4].toUtf8();
            } else if (line.startsWith("m=audio ")) {
                QList<QByteArray> parts = line.split(' ');
                parts[1] = f[5].toUtf8();
                line = parts.join(' ');
            }
        }
        // Unsuitable candidates were skipped by the continue above, so the first suitable one
        // settles the address.
        break;
    }
    return l.text();
}

QByteArray withTelephoneEvent(const QByteArray &sdp, int payloadType, int clockRate)
{
    // An event type at another clock rate does not count as present. The payload type is written
    // as given, so the caller must pick one the section does not use yet.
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
    // The new lines go after the section's last rtpmap, or at its end when it has none.
    qsizetype at = end;
    for (qsizetype i = begin; i < end; ++i) {
        if (l.lines[i].startsWith("a=rtpmap:")) {
            at = i + 1;
        }
    }
    // Both inserts use the same position, so the second pushes the first down. For type 101 at
    // 8000 the result reads "a=rtpmap:101 telephone-event/8000", then "a=fmtp:101 0-16".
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
    // rtpmap lines by the payload type as written; a later line for the same type wins.
    QHash<QByteArray, Codec> mapped;
    for (qsizetype i = begin + 1; i < end; ++i) {
        const QByteArray &line = l.lines[i];
        if (!line.startsWith("a=rtpmap:")) {
            continue;
        }
        const qsizetype space = line.indexOf(' ', 9);
        if (space < 0) {
            continue;
        }
        // "opus/48000/2" gives the name, the rate and two channels; without a third part it is one
        // channel. A missing or unreadable rate becomes 0, which drops the codec further down.
        const QList<QByteArray> parts = line.mid(space + 1).trimmed().split('/');
        Codec codec;
        codec.name = QString::fromUtf8(parts.value(0));
        codec.clockRate = parts.value(1).toInt();
        codec.channels = parts.size() > 2 ? parts.value(2).toInt() : 1;
        mapped.insert(line.mid(9, space - 9), codec);
    }
    const QList<QByteArray> m = l.lines[begin].split(' ');
    // Payload types start at the fourth field, after the media, port and protocol. Walking them
    // rather than the rtpmap lines keeps the peer's order and ignores mappings that m= does not
    // list.
    for (qsizetype k = 3; k < m.size(); ++k) {
        bool ok = false;
        const int pt = m[k].toInt(&ok);
        if (!ok || pt < 0 || pt > 127) {
            continue;
        }
        // A type without an rtpmap yields a default Codec with an empty name; apart from 0 and 8,
        // it is then left out.
        Codec codec = mapped.value(m[k]);
        codec.payloadType = pt;
        if (codec.name.isEmpty() && pt == 0) {
            codec.name = "PCMU";
            codec.clockRate = 8000;
        } else if (codec.name.isEmpty() && pt == 8) {
            codec.name = "PCMA";
            codec.clockRate = 8000;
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
        // A description may list events once per rate: with 48000 and 8000 both present, asking
        // for 8000 skips the first.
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
    const QSet<int> wanted(payloadTypes.cbegin(), payloadTypes.cend());
    const QList<QByteArray> m = l.lines[begin].split(' ');
    QList<QByteArray> kept = m.mid(0, 3);
    for (qsizetype k = 3; k < m.size(); ++k) {
        // The order stays that of the m= line, not that of payloadTypes.
        if (wanted.contains(m[k].toInt())) {
            kept << m[k];
        }
    }
    l.lines[begin] = kept.join(' ');
    QList<QByteArray> out;
    out.reserve(l.lines.size());
    for (qsizetype i = 0; i < l.lines.size(); ++i) {
        const QByteArray &line = l.lines[i];
        const bool perType
            = line.startsWith("a=rtpmap:") || line.startsWith("a=fmtp:") || line.startsWith("a=rtcp-fb:");
        // The type is the first word after the colon, 111 in "a=fmtp:111 minptime=10". Only lines
        // inside the first audio section are tested; begin and end still hold because lines is
        // replaced only after the loop.
        if (i > begin && i < end && perType
            && !wanted.contains(line.mid(line.indexOf(':') + 1).split(' ').value(0).toInt())) {
            continue;
        }
        out << line;
    }
    l.lines = out;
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
    // A peer may write the same values once for the session or again in each section; without the
    // repeats both forms give the same key.
    parts.removeDuplicates();
    return parts.join('|');
}

bool hasAudio(const QByteArray &sdp)
{
    // The version is checked on the raw bytes, so the description must start with it. An empty
    // body fails both tests.
    return Lines(sdp).firstAudio().first >= 0 && sdp.startsWith("v=0");
}

} // namespace kit::sip::sdp
