// Mouth-to-ear delay of calls, each way, measured on one clock: click trains said into each party's microphone
// and found in the other party's loudspeaker on one recording (tests/support/sip/voice_clock.h), on a sound server
// of the benchmark's own with null devices, through kamailio on loopback, with baresip at the far end.
//   - the native library placing and answering calls, G.711 in plain RTP with the delay split at the wire (RTP
//     packets stamped by the kernel on the same clock), then SDES-keyed SRTP as the demo's parties use it;
//   - the WebSocket engine placing and answering calls (WebRTC media: DTLS-SRTP, so end to end only);
//   - baresip calling baresip on the same devices, as the reference.
//   - stalls, placed and answered: the sound server stopped 600 ms mid-call (six times, each resume placed a
//     different time before the next click) and at the call's start, the playback stream held 600 ms mid-call
//     (baresip's calls with the sound server stopped as the reference). For each click said after a resume: how
//     long after it, and how much later than before the stall it was heard.
//   - the native library on loudspeakers that keep 20, 60 and 100 ms of their own (a tunnel sink with that fixed
//     latency): steady, after the playback ran dry once (this process stopped 250 ms), and with the playback stream
//     held 600 ms; for each, the underruns of the call's stream the sound server logged and the library's playback
//     figure every 100 ms after the start, and the frames the library says it left out.
// Goal on loopback: wire to our ear <= 100 ms, our mouth to the wire <= 40 ms, placed and answered alike; after a
// stall every click said 500 ms or more after the resume as late as before (within 40 ms); on a device with latency
// no underrun and no frame left out in steady play.
// The wire split needs a packet socket (root or CAP_NET_RAW); without one only mouth to ear is given.
// Usage: bench_voice_delay [seconds per call (default 12)] [scenario name filter]
#include "services/telephony/audio/pulse_test_daemon.h"
#include "services/telephony/sip_ws/sip_ua_telephony_engine.h"
#include "support/demo_client.h"
#include "support/standin_wait.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/voice_clock.h"

#include <QCoreApplication>
#include <QTest>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace tervanis;
using namespace tervanis::test;
using tervanis::testsupport::completes;
using tervanis::testsupport::waitForTask;

namespace {

constexpr int kClickPeriodMs = 1000;
constexpr double kMaxDelayMs = 900; // pairs a click with the next one heard within this (below the period)
constexpr double kMaxWireMs = 450; // half the period: a flow carries the other mouth's clicks half a period apart
constexpr double kSettleSeconds = 3.0; // the start of a call, reported apart from what follows
constexpr int kStallMs = 600; // how long a stalled device holds the playback
constexpr int kStalls = 6; // per call of a mid-call stall row
// Where each resume falls before the next click of one mouth (the other's comes half a period later).
constexpr int kResumeLeadsMs[] = {100, 250, 400};
constexpr double kAfterStallMs = 2000; // the clicks said this long after a resume count for its recovery
constexpr double kBackWithinMs = 40; // a click as late as before the stall, to within this
constexpr double kBackGoalMs = 500;

bool fail(const QString &why)
{
    std::fprintf(stderr, "bench_voice_delay: %s\n", qPrintable(why));
    return false;
}

double realtimeMinusMonotonicMs()
{
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        timespec mono {};
        timespec real {};
        clock_gettime(CLOCK_MONOTONIC, &mono);
        clock_gettime(CLOCK_REALTIME, &real);
        const double diff = (double(real.tv_sec) * 1000.0 + real.tv_nsec / 1e6)
            - (double(mono.tv_sec) * 1000.0 + mono.tv_nsec / 1e6);
        best = std::min(best, diff);
    }
    return best;
}

int16_t ulaw(uint8_t value)
{
    value = ~value;
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 0x07;
    const int mantissa = value & 0x0F;
    int sample = ((mantissa << 3) + 0x84) << exponent;
    sample -= 0x84;
    return int16_t(sign ? -sample : sample);
}

int16_t alaw(uint8_t value)
{
    value ^= 0x55;
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 0x07;
    const int mantissa = value & 0x0F;
    int sample = exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return int16_t(sign ? sample : -sample);
}

// RTP packets on the loopback interface as the kernel received them, stamped on its clock.
class WireTap
{
public:
    struct Packet
    {
        double monotonicMs = 0;
        quint16 source = 0;
        quint16 destination = 0;
        quint16 sequence = 0;
        QVector<qint16> samples; // G.711 decoded; empty for other payloads
    };

    ~WireTap() { stop(); }

    bool start(QString *why)
    {
        m_socket = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (m_socket < 0) {
            *why = QStringLiteral("no packet socket (%1): the wire split is left out").arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        sockaddr_ll address {};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_IP);
        address.sll_ifindex = int(if_nametoindex("lo"));
        const int on = 1;
        timeval wait {0, 200000};
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || setsockopt(m_socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0
            || setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
            *why = QStringLiteral("cannot listen on lo: the wire split is left out");
            ::close(m_socket);
            m_socket = -1;
            return false;
        }
        m_clockOffset = realtimeMinusMonotonicMs();
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }

    QList<Packet> between(double fromMs, double toMs)
    {
        std::lock_guard lock(m_mutex);
        QList<Packet> found;
        for (const Packet &packet : m_packets) {
            if (packet.monotonicMs >= fromMs && packet.monotonicMs <= toMs) {
                found.append(packet);
            }
        }
        return found;
    }

private:
    void run()
    {
        uint8_t buffer[2048];
        char control[256];
        while (!m_stop) {
            sockaddr_ll from {};
            iovec part {buffer, sizeof buffer};
            msghdr message {};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t length = ::recvmsg(m_socket, &message, 0);
            // Loopback shows each packet leaving and arriving: the arrival is the one kept.
            if (length <= 0 || from.sll_pkttype == PACKET_OUTGOING) {
                continue;
            }
            double stamp = VoiceClock::monotonicMs();
            for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec when {};
                    std::memcpy(&when, CMSG_DATA(header), sizeof when);
                    stamp = double(when.tv_sec) * 1000.0 + when.tv_nsec / 1e6 - m_clockOffset;
                }
            }
            keep(buffer, size_t(length), stamp);
        }
    }

    void keep(const uint8_t *data, size_t length, double stamp)
    {
        if (length < sizeof(iphdr)) {
            return;
        }
        const auto *ip = reinterpret_cast<const iphdr *>(data);
        const size_t ipLength = size_t(ip->ihl) * 4;
        if (ip->protocol != IPPROTO_UDP || length < ipLength + sizeof(udphdr) + 12) {
            return;
        }
        const auto *udp = reinterpret_cast<const udphdr *>(data + ipLength);
        const uint8_t *rtp = data + ipLength + sizeof(udphdr);
        const size_t rtpLength = length - ipLength - sizeof(udphdr);
        if ((rtp[0] >> 6) != 2) {
            return;
        }
        const int payloadType = rtp[1] & 0x7F;
        if (payloadType != 0 && payloadType != 8) {
            return;
        }
        size_t header = 12 + size_t(rtp[0] & 0x0F) * 4;
        if ((rtp[0] & 0x10) && rtpLength >= header + 4) {
            header += 4 + size_t((rtp[header + 2] << 8) | rtp[header + 3]) * 4;
        }
        if (rtpLength <= header) {
            return;
        }
        Packet packet;
        packet.monotonicMs = stamp;
        packet.source = ntohs(udp->source);
        packet.destination = ntohs(udp->dest);
        packet.sequence = quint16((rtp[2] << 8) | rtp[3]);
        for (size_t i = header; i < rtpLength; ++i) {
            packet.samples.append(payloadType == 0 ? ulaw(rtp[i]) : alaw(rtp[i]));
        }
        std::lock_guard lock(m_mutex);
        m_packets.append(packet);
    }

    int m_socket = -1;
    double m_clockOffset = 0;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
    std::mutex m_mutex;
    QList<Packet> m_packets;
};

// The click onsets one RTP flow carries, as times on the wire: a packet's samples end when it arrives.
QList<double> wireClicks(const QList<WireTap::Packet> &flow)
{
    QVector<qint16> samples;
    QList<double> times;
    for (const WireTap::Packet &packet : flow) {
        const qsizetype count = packet.samples.size();
        for (qsizetype i = 0; i < count; ++i) {
            samples.append(packet.samples[i]);
            times.append(packet.monotonicMs - double(count - i) * 1000.0 / VoiceClock::rate);
        }
    }
    QList<double> found;
    for (const qsizetype start : VoiceClock::clickStarts(samples)) {
        found.append(times[start]);
    }
    return found;
}

int paired(const QList<double> &delays)
{
    return int(std::count_if(delays.cbegin(), delays.cend(), [](double d) { return d >= 0; }));
}

QString summary(QList<double> delays)
{
    const qsizetype all = delays.size();
    delays.removeAll(-1.0);
    if (delays.isEmpty()) {
        return all ? QStringLiteral("none heard") : QStringLiteral("-");
    }
    std::sort(delays.begin(), delays.end());
    QString text = QStringLiteral("%1 (%2-%3)")
                       .arg(delays.at(delays.size() / 2), 0, 'f', 0)
                       .arg(delays.first(), 0, 'f', 0)
                       .arg(delays.last(), 0, 'f', 0);
    if (delays.size() < all) {
        text += QStringLiteral(" %1/%2 heard").arg(delays.size()).arg(all);
    }
    return text;
}

// One way the voice goes: when each click was said (CLOCK_MONOTONIC ms), and how long until it was heard (-1: not).
struct Leg
{
    QList<double> said;
    QList<double> delays;

    QList<double> saidBetween(double fromMs, double toMs) const
    {
        QList<double> found;
        for (qsizetype i = 0; i < said.size(); ++i) {
            if (said[i] >= fromMs && said[i] < toMs) {
                found.append(delays[i]);
            }
        }
        return found;
    }
};

enum LegName { farMouthToEar, wireToOurEar, ourMouthToWire, legCount };
const char *const kLegNames[] = {"far mouth>our ear", "wire>our ear", "our mouth>wire"};

struct Measured
{
    QString name;
    QList<double> farToEarStart; // far mouth -> our ear, the first seconds
    QList<double> farToEar; // far mouth -> our ear, afterwards
    QList<double> wireToEar;
    QList<double> mouthToWire;
    QList<double> mouthToFar; // our mouth -> far ear, afterwards
    QList<double> reported; // what the native library said its playback held, every half second after the start
    bool wire = false;
    // Stall rows: when the stalled device ran again, and each leg's clicks said after it: "+<ms after the
    // resume>:<ms later than before the stall>".
    QList<double> resumes;
    QString back[legCount];
    QStringList afterResume[legCount];
    // Device rows: the stream's underruns the sound server logged, and the library's playback figure every 100 ms,
    // over the steady span (from the end of the start, or from two seconds after the playback ran dry).
    int underruns = -1;
    int framesLeftOut = 0; // by the library's own count
    QList<double> figures;
};

double median(QList<double> values)
{
    values.removeAll(-1.0);
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// How one leg came back after each resume: the latest click said after a resume that was still late (more than
// kBackWithinMs over the level before the stalls, or not heard), and every click said within kAfterStallMs.
void recovery(const Leg &leg, double level, const QList<double> &resumes, QString *back, QStringList *detail)
{
    double lateUntil = -1;
    int counted = 0;
    for (const double resume : resumes) {
        for (qsizetype i = 0; i < leg.said.size(); ++i) {
            const double after = leg.said[i] - resume;
            if (after < 0 || after >= kAfterStallMs) {
                continue;
            }
            ++counted;
            const double delay = leg.delays[i];
            const bool late = delay < 0 || delay > level + kBackWithinMs;
            if (late) {
                lateUntil = std::max(lateUntil, after);
            }
            detail->append(delay < 0 ? QStringLiteral("+%1:beyond").arg(after, 0, 'f', 0)
                                     : QStringLiteral("+%1:%2").arg(after, 0, 'f', 0).arg(delay - level, 0, 'f', 0));
        }
    }
    if (counted == 0 || level < 0) {
        *back = QStringLiteral("-");
    } else {
        *back = lateUntil < 0 ? QStringLiteral("on time") : QStringLiteral("late to +%1").arg(lateUntil, 0, 'f', 0);
        *back += lateUntil < kBackGoalMs ? QString() : QStringLiteral(" (!)");
    }
}

class Bench
{
public:
    bool start(QString *error)
    {
        m_bed.options().users.insert(QStringLiteral("erin"), SipTestbed::password(QStringLiteral("erin")));
        m_bed.options().users.insert(QStringLiteral("frank"), SipTestbed::password(QStringLiteral("frank")));
        m_webSocketPort = findFreePorts(1);
        listenWebSocket(m_bed.options(), m_webSocketPort);
        m_serverLog = m_folder.filePath(QStringLiteral("server.log"));
        if (!m_sound.start(VoiceClock::modules(m_serverLog))) {
            *error = m_sound.errorString();
            return false;
        }
        if (!m_clock.start(m_folder.path(), kClickPeriodMs, 3600, error) || !m_bed.startRegistrar(error)) {
            return false;
        }
        QString why;
        m_wire = m_tap.start(&why);
        if (!m_wire) {
            std::fprintf(stderr, "bench_voice_delay: %s\n", qPrintable(why));
        }
        return true;
    }

    // What the clock and the wire saw from the frame the call came up to now. The steady figures count the clicks
    // said from the end of the start to the first stall (from three seconds after the last resume when the only
    // stall was at the start).
    Measured measure(
        const QString &name, qint64 from, bool wire, const QList<double> &resumes = {}, double firstStallMs = -1)
    {
        Measured m;
        m.name = name;
        m.wire = wire && m_wire;
        m.resumes = resumes;
        const qint64 to = m_clock.frames();
        const qint64 settle = from + qint64(kSettleSeconds * VoiceClock::rate);
        const qint64 end = to - qint64(kMaxDelayMs * VoiceClock::rate / 1000);
        double steadyFrom = m_clock.renderedAtMs(settle);
        double steadyTo = m_clock.renderedAtMs(end);
        if (firstStallMs >= 0 && firstStallMs > steadyFrom) {
            steadyTo = firstStallMs;
        } else if (!resumes.isEmpty()) {
            steadyFrom = std::max(steadyFrom, resumes.last() + kSettleSeconds * 1000);
        }
        const auto times = [this](const QList<qint64> &frames) {
            QList<double> out;
            for (const qint64 frame : frames) {
                out.append(m_clock.renderedAtMs(frame));
            }
            return out;
        };
        const auto ms = [](const QList<qint64> &frames) {
            QList<double> out;
            for (const qint64 frame : frames) {
                out.append(frame * 1000.0 / VoiceClock::rate);
            }
            return out;
        };
        Leg legs[legCount];
        // Mouth to ear on the recording's own samples; said at the time the clicks were rendered.
        const QList<qint64> farSaid = m_clock.clicks(VoiceClock::farMouth, from, end);
        legs[farMouthToEar].said = times(farSaid);
        legs[farMouthToEar].delays
            = VoiceClock::pairUp(ms(farSaid), ms(m_clock.clicks(VoiceClock::ourEar, from, to)), kMaxDelayMs);
        m.farToEarStart = m_clock.delaysMs(VoiceClock::farMouth, VoiceClock::ourEar, from, settle, kMaxDelayMs);
        m.farToEar = legs[farMouthToEar].saidBetween(steadyFrom, steadyTo);
        const QList<qint64> ourSaidFrames = m_clock.clicks(VoiceClock::ourMouth, settle, end);
        const QList<double> toFar
            = VoiceClock::pairUp(ms(ourSaidFrames), ms(m_clock.clicks(VoiceClock::farEar, settle, to)), kMaxDelayMs);
        const QList<double> ourSaid = times(ourSaidFrames);
        for (qsizetype i = 0; i < ourSaid.size(); ++i) {
            if (ourSaid[i] >= steadyFrom && ourSaid[i] < steadyTo) {
                m.mouthToFar.append(toFar[i]);
            }
        }
        if (m.wire) {
            // The two flows of the call among whatever else crosses the loopback: the one that carries our mouth's
            // clicks, and the one that carries the far mouth's.
            std::map<std::pair<quint16, quint16>, QList<WireTap::Packet>> flows;
            // Up to the end of the recording: a click said just before the end of the clicks counted reaches the
            // wire after.
            for (const WireTap::Packet &packet : m_tap.between(m_clock.renderedAtMs(from), m_clock.renderedAtMs(to))) {
                flows[{packet.source, packet.destination}].append(packet);
            }
            const QList<double> ourHeard = times(m_clock.clicks(VoiceClock::ourEar, from, to));
            // Ours carries most of our mouth's clicks; the far end's is the same pair of ports the other way.
            std::map<std::pair<quint16, quint16>, QList<double>> onWire;
            std::pair<quint16, quint16> ours;
            int best = 0;
            for (auto &[ports, packets] : flows) {
                std::sort(packets.begin(), packets.end(), [](const WireTap::Packet &a, const WireTap::Packet &b) {
                    return qint16(a.sequence - b.sequence) < 0;
                });
                onWire[ports] = wireClicks(packets);
                const int fromUs = paired(VoiceClock::pairUp(ourSaid, onWire[ports], kMaxWireMs));
                if (fromUs > best) {
                    best = fromUs;
                    ours = ports;
                }
            }
            const QList<double> outgoing = best > 0 ? onWire[ours] : QList<double>();
            QList<double> incoming = best > 0 ? onWire[{ours.second, ours.first}] : QList<double>();
            const double lastCounted = m_clock.renderedAtMs(end);
            incoming.removeIf([lastCounted](double at) { return at > lastCounted; });
            legs[ourMouthToWire] = {ourSaid, VoiceClock::pairUp(ourSaid, outgoing, kMaxWireMs)};
            legs[wireToOurEar] = {incoming, VoiceClock::pairUp(incoming, ourHeard, kMaxDelayMs)};
            m.mouthToWire = legs[ourMouthToWire].saidBetween(steadyFrom, steadyTo);
            m.wireToEar = legs[wireToOurEar].saidBetween(steadyFrom, steadyTo);
        }
        if (!resumes.isEmpty()) {
            const QList<double> levels {median(m.farToEar), median(m.wireToEar), median(m.mouthToWire)};
            for (int leg = 0; leg < legCount; ++leg) {
                recovery(legs[leg], levels[leg], resumes, &m.back[leg], &m.afterResume[leg]);
            }
        }
        return m;
    }

    qint64 soundServerPid() const { return m_sound.pid(); }
    int underruns() const { return VoiceClock::underruns(m_serverLog, QStringLiteral("call playback")); }
    VoiceClock &clock() { return m_clock; }
    quint16 webSocketPort() const { return m_webSocketPort; }
    SipTestbed &bed() { return m_bed; }

private:
    QTemporaryDir m_folder;
    QString m_serverLog;
    audiotest::PulseTestDaemon m_sound;
    VoiceClock m_clock;
    SipTestbed m_bed;
    WireTap m_tap;
    bool m_wire = false;
    quint16 m_webSocketPort = 0;
};

void print(const QList<Measured> &rows)
{
    std::printf("\n%-36s %-20s %-20s %-20s %-20s %-20s %-16s\n", "call (median, min-max ms)", "far mouth>ear 0-3s",
        "far mouth>our ear", "wire>our ear", "our mouth>wire", "our mouth>far ear", "lib playback");
    for (const Measured &m : rows) {
        std::printf("%-36s %-20s %-20s %-20s %-20s %-20s %-16s\n", qPrintable(m.name),
            qPrintable(summary(m.farToEarStart)), qPrintable(summary(m.farToEar)),
            qPrintable(m.wire ? summary(m.wireToEar) : QStringLiteral("-")),
            qPrintable(m.wire ? summary(m.mouthToWire) : QStringLiteral("-")), qPrintable(summary(m.mouthToFar)),
            qPrintable(summary(m.reported)));
    }
    if (std::any_of(rows.cbegin(), rows.cend(), [](const Measured &m) { return m.underruns >= 0; })) {
        std::printf("\nPlayback on a device with latency, over the steady span (goal: no underrun, no frame left "
                    "out)\n%-44s %-10s %-22s %-12s %s\n",
            "call", "underruns", "lib playback (ms)", "frames out", "span (s)");
        for (const Measured &m : rows) {
            if (m.underruns < 0) {
                continue;
            }
            std::printf("%-44s %-10d %-22s %-12d %.0f\n", qPrintable(m.name), m.underruns,
                qPrintable(summary(m.figures)), m.framesLeftOut, m.figures.size() / 10.0);
        }
    }
    if (std::none_of(rows.cbegin(), rows.cend(), [](const Measured &m) { return !m.resumes.isEmpty(); })) {
        return;
    }
    std::printf("\nBack after a stall (latest click said after a resume still > %.0f ms later than before; goal: "
                "before +%.0f ms)\n%-36s %-20s %-20s %-20s\n",
        kBackWithinMs, kBackGoalMs, "call", kLegNames[0], kLegNames[1], kLegNames[2]);
    for (const Measured &m : rows) {
        if (!m.resumes.isEmpty()) {
            std::printf("%-36s %-20s %-20s %-20s\n", qPrintable(m.name), qPrintable(m.back[0]),
                qPrintable(m.wire ? m.back[1] : QStringLiteral("-")),
                qPrintable(m.wire ? m.back[2] : QStringLiteral("-")));
        }
    }
    std::printf("\nEach click said within %.0f ms of a resume: +ms after it:ms later than before (beyond: not heard "
                "within %.0f ms at the ear, %.0f at the wire)\n",
        kAfterStallMs, kMaxDelayMs, kMaxWireMs);
    for (const Measured &m : rows) {
        for (int leg = 0; leg < legCount && !m.resumes.isEmpty(); ++leg) {
            if (!m.afterResume[leg].isEmpty()) {
                std::printf("%-36s %-18s %s\n", qPrintable(m.name), kLegNames[leg],
                    qPrintable(m.afterResume[leg].join(QLatin1Char(' '))));
            }
        }
    }
}

bool wants(const QString &filter, const QString &name)
{
    return filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive);
}

bool run(int callSeconds, const QString &filter)
{
    Bench bench;
    QString error;
    if (!bench.start(&error)) {
        return fail(error);
    }
    SipTestbed &bed = bench.bed();
    VoiceClock &clock = bench.clock();
    auto bob = VoiceClock::startParty(bed, QStringLiteral("bob"), true, &error);
    // As the demo's parties: SDES keys taken when offered, and offered on its own calls.
    auto dave = bob ? VoiceClock::startParty(bed, QStringLiteral("dave"), true, &error, QStringLiteral(";mediaenc=srtp"))
                    : nullptr;
    auto carol = dave ? VoiceClock::startParty(bed, QStringLiteral("carol"), false, &error) : nullptr;
    // A WebRTC peer for the WebSocket engine: ICE, DTLS-SRTP on the feedback profile, RTP and RTCP on one port.
    auto frank = carol ? VoiceClock::startParty(bed, QStringLiteral("frank"), true, &error,
                             QStringLiteral(";medianat=ice;mediaenc=dtls_srtp"),
                             QStringLiteral("module\tice.so\nmodule\tdtls_srtp.so\nrtcp_mux\tyes\n"))
                       : nullptr;
    if (!frank) {
        return fail(error);
    }
    QList<Measured> rows;
    QList<double> reported;
    PjwLibrary *lib = nullptr;
    const auto talk = [&](bool stall) {
        reported.clear();
        if (stall) {
            // The device holds the playback for a moment at the start of the call.
            QTest::qWait(1000);
            VoiceClock::stallPlayback(QStringLiteral("call playback"), kStallMs);
        }
        for (int step = 0; step < callSeconds * 2; ++step) {
            QTest::qWait(500);
            const int delay = lib && step >= kSettleSeconds * 2 ? lib->playbackDelayMs() : -2;
            if (delay >= 0) {
                reported.append(delay);
            }
        }
    };

    // The device stalls kStalls times mid-call, after the start and some steady clicks; each resume falls a set
    // time before the next click of one mouth. stall() stalls it once and says when it ran again (-1: it did not).
    const auto stallRepeatedly
        = [&](const std::function<double()> &stall, QList<double> *resumes, double *firstStall) -> bool {
        QTest::qWait(int(kSettleSeconds * 2000));
        for (int i = 0; i < kStalls; ++i) {
            const VoiceClock::Channel mouth = i < kStalls / 2 ? VoiceClock::farMouth : VoiceClock::ourMouth;
            const int lead = kResumeLeadsMs[i % std::size(kResumeLeadsMs)];
            const double earliest = (resumes->isEmpty() ? VoiceClock::monotonicMs() : resumes->last() + kAfterStallMs)
                + kStallMs + lead + 50;
            const double click = clock.nextClickAtMs(mouth, kClickPeriodMs, earliest);
            if (click < 0) {
                return fail(QStringLiteral("no click recorded"));
            }
            VoiceClock::waitUntilMs(click - lead - kStallMs);
            if (*firstStall < 0) {
                *firstStall = VoiceClock::monotonicMs();
            }
            const double resumed = stall();
            if (resumed < 0) {
                return fail(QStringLiteral("the device could not be stalled"));
            }
            resumes->append(resumed);
        }
        QTest::qWait(int(kAfterStallMs + kMaxDelayMs) + 200);
        return true;
    };
    const auto stopSoundServer = [&bench] { return VoiceClock::pauseProcess(bench.soundServerPid(), kStallMs); };
    const auto holdPlayback = [] {
        return VoiceClock::stallPlayback(QStringLiteral("call playback"), kStallMs) ? VoiceClock::monotonicMs() : -1.0;
    };

    // The native library, on the clock's devices.
    qputenv("PJW_CA_FILE", bed.caFile().toUtf8());
    qputenv("PJW_AUDIO_SOURCE", "");
    qputenv("PJW_AUDIO_SINK", "");
    lib = PjwLibrary::shared(&error);
    if (!lib || lib->startWithEvents() != 0) {
        return fail(lib ? QStringLiteral("the library did not start") : error);
    }
    lib->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"), bed.domain());
    if (!QTest::qWaitFor([&] { return lib->lastRegistrationCode() == 2; }, 15000)) {
        return fail(QStringLiteral("the library did not register"));
    }
    if (lib->setPlaybackDevByName(VoiceClock::description(VoiceClock::ourEar)) < 0
        || lib->setCaptureDevByName(VoiceClock::description(VoiceClock::ourMouth)) < 0) {
        return fail(QStringLiteral("the clock's devices are not listed:\n") + lib->enumAudDevs());
    }
    enum class Stall { none, playbackEarly, serverMidCall, serverAtStart, playbackMidCall, ranDry };
    // The device rows: the stream's underruns and the library's figure every 100 ms for the seconds given.
    const auto watchPlayback = [&](int seconds, Measured *into) {
        const int before = bench.underruns();
        const int leftOut = lib->playbackFramesLeftOut();
        into->figures.clear();
        for (int step = 0; step < seconds * 10; ++step) {
            QTest::qWait(100);
            into->figures.append(lib->playbackDelayMs());
        }
        into->underruns = bench.underruns() - before;
        into->framesLeftOut = lib->playbackFramesLeftOut() - leftOut;
    };
    const auto nativeCall = [&](const QString &name, BaresipPeer &far, const QString &user, bool placed, bool wire,
                                Stall stall = Stall::none, int deviceLatencyMs = 0) -> bool {
        if (!wants(filter, name)) {
            return true;
        }
        const QString ear = deviceLatencyMs > 0 ? VoiceClock::addLatentEar(deviceLatencyMs)
                                                : VoiceClock::description(VoiceClock::ourEar);
        if (ear.isEmpty() || lib->setPlaybackDevByName(ear) < 0) {
            return fail(name + QStringLiteral(": no such loudspeaker"));
        }
        lib->clearEvents();
        int id = -1;
        if (placed) {
            id = lib->call(user);
        } else {
            far.command(QStringLiteral("dial"), bed.udpUri(QStringLiteral("alice")));
            if (!QTest::qWaitFor([&] { return !lib->incomingCallIds().isEmpty(); }, 10000)) {
                return fail(name + QStringLiteral(": no incoming call"));
            }
            id = lib->incomingCallIds().first();
            lib->answer(id);
        }
        if (id < 0 || !QTest::qWaitFor([&] { return lib->hasEvent(2, id, 5); }, 10000)) {
            return fail(name + QStringLiteral(": the call did not come up"));
        }
        QList<double> resumes;
        double firstStall = -1;
        if (stall == Stall::playbackEarly) {
            talk(true);
        }
        Measured watched;
        qint64 from = clock.frames();
        if (deviceLatencyMs > 0 && (stall == Stall::none || stall == Stall::ranDry)) {
            QTest::qWait(int(kSettleSeconds * 1000));
            if (stall == Stall::ranDry) {
                // The whole client stops a moment, as on a busy machine: the playback runs dry.
                VoiceClock::pauseThisProcess(250);
                QTest::qWait(2000);
            }
            from = clock.frames();
            watchPlayback(callSeconds, &watched);
        } else {
            from = clock.frames();
        }
        if (stall == Stall::serverAtStart) {
            resumes.append(stopSoundServer());
        }
        if (stall == Stall::serverMidCall || stall == Stall::playbackMidCall) {
            if (!stallRepeatedly(stall == Stall::serverMidCall ? std::function<double()>(stopSoundServer)
                                                               : std::function<double()>(holdPlayback),
                    &resumes, &firstStall)) {
                return false;
            }
            reported.clear();
        } else if (deviceLatencyMs == 0 || stall != Stall::none) {
            talk(false);
        }
        rows.append(bench.measure(name, from, wire, resumes, firstStall));
        rows.last().reported = reported;
        rows.last().underruns = watched.underruns;
        rows.last().figures = watched.figures;
        rows.last().framesLeftOut = watched.framesLeftOut;
        const int closed = far.eventCount(QStringLiteral("CALL_CLOSED"));
        lib->hangup(id);
        far.waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, closed + 1);
        return QTest::qWaitFor([&] { return lib->hasEvent(2, id, 6); }, 5000) || fail(name + QStringLiteral(": no end"));
    };
    const QString bobName = QStringLiteral("bob");
    const QString daveName = QStringLiteral("dave");
    if (!nativeCall(QStringLiteral("native, placed, G.711"), *bob, bobName, true, true)
        || !nativeCall(QStringLiteral("native, answered, G.711"), *bob, bobName, false, true)
        || !nativeCall(QStringLiteral("native, placed, SRTP"), *dave, daveName, true, false)
        || !nativeCall(QStringLiteral("native, answered, SRTP"), *dave, daveName, false, false)
        || !nativeCall(
            QStringLiteral("native, placed, G.711, stalled"), *bob, bobName, true, true, Stall::playbackEarly)
        || !nativeCall(
            QStringLiteral("native, placed, server stopped"), *bob, bobName, true, true, Stall::serverMidCall)
        || !nativeCall(
            QStringLiteral("native, answered, server stopped"), *bob, bobName, false, true, Stall::serverMidCall)
        || !nativeCall(
            QStringLiteral("native, placed, server stopped at start"), *bob, bobName, true, true, Stall::serverAtStart)
        || !nativeCall(QStringLiteral("native, answered, server stopped at start"), *bob, bobName, false, true,
            Stall::serverAtStart)
        || !nativeCall(
            QStringLiteral("native, placed, playback stalled"), *bob, bobName, true, true, Stall::playbackMidCall)
        || !nativeCall(
            QStringLiteral("native, answered, playback stalled"), *bob, bobName, false, true, Stall::playbackMidCall)) {
        print(rows);
        return false;
    }
    for (const int latency : {20, 60, 100}) {
        const QString device = QStringLiteral(", device %1 ms").arg(latency);
        if (!nativeCall(QStringLiteral("native, placed") + device, *bob, bobName, true, true, Stall::none, latency)
            || !nativeCall(QStringLiteral("native, placed, ran dry") + device, *bob, bobName, true, true,
                Stall::ranDry, latency)
            || !nativeCall(QStringLiteral("native, placed, playback stalled") + device, *bob, bobName, true, true,
                Stall::playbackMidCall, latency)) {
            print(rows);
            return false;
        }
    }
    lib->setPlaybackDevByName(VoiceClock::description(VoiceClock::ourEar));
    lib->shutdown();
    lib = nullptr;

    // The WebSocket engine (erin), through kamailio's WSS listener, on the clock's devices.
    SipUaEngineOptions options;
    options.extraCaFile = bed.caFile();
    options.media.iceAddresses = {QStringLiteral("127.0.0.1")};
    options.media.inputDevice = VoiceClock::deviceName(VoiceClock::ourMouth);
    options.media.outputDevice = VoiceClock::deviceName(VoiceClock::ourEar);
    SipUaTelephonyEngine engine(options);
    const auto line = [&engine]() -> std::optional<ActiveCall> {
        const QList<ActiveCall> calls = engine.currentCalls();
        return calls.isEmpty() ? std::nullopt : std::optional<ActiveCall>(calls.first());
    };
    const auto webSocketCall = [&](const QString &name, bool placed) -> bool {
        if (!wants(filter, name)) {
            return true;
        }
        if (engine.currentRegistrationState() != RegistrationState::registered) {
            waitForTask(completes(engine.registerAccount({QStringLiteral("erin"), SipTestbed::password(QStringLiteral("erin")),
                QStringLiteral("127.0.0.1"), QStringLiteral("Erin"), QStringLiteral("wss://localhost:%1/ws").arg(bench.webSocketPort())})));
            if (!QTest::qWaitFor([&] { return engine.currentRegistrationState() == RegistrationState::registered; }, 15000)) {
                return fail(QStringLiteral("the WebSocket engine did not register"));
            }
        }
        if (placed) {
            waitForTask(completes(engine.dial(QStringLiteral("frank"))));
        } else {
            frank->command(QStringLiteral("dial"), bed.udpUri(QStringLiteral("erin")));
            if (!QTest::qWaitFor([&] { return line() && line()->state == CallState::incoming; }, 10000)) {
                return fail(name + QStringLiteral(": no incoming call"));
            }
            waitForTask(completes(engine.answer(line()->id)));
        }
        if (!QTest::qWaitFor([&] { return line() && line()->state == CallState::confirmed; }, 15000)) {
            return fail(name + QStringLiteral(": the call did not come up; the far end said:\n") + frank->log().right(7000));
        }
        const qint64 from = clock.frames();
        talk(false);
        rows.append(bench.measure(name, from, false));
        const int closed = frank->eventCount(QStringLiteral("CALL_CLOSED"));
        waitForTask(completes(engine.hangup(line()->id)));
        frank->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, closed + 1);
        return QTest::qWaitFor([&] { return !line(); }, 5000) || fail(name + QStringLiteral(": no end"));
    };
    if (!webSocketCall(QStringLiteral("WebSocket, placed, G.711+DTLS"), true)
        || !webSocketCall(QStringLiteral("WebSocket, answered, G.711+DTLS"), false)) {
        print(rows);
        return false;
    }

    // The reference: baresip (carol, on our devices) calling baresip (bob), over TLS like the library; steady, then
    // with the sound server stopped mid-call.
    for (const bool stalled : {false, true}) {
        const QString reference = stalled ? QStringLiteral("baresip calls baresip, server stopped")
                                          : QStringLiteral("baresip calls baresip, G.711");
        if (!wants(filter, reference)) {
            continue;
        }
        const int established = carol->eventCount(QStringLiteral("CALL_ESTABLISHED"));
        carol->command(QStringLiteral("dial"), QStringLiteral("sip:bob@127.0.0.1:%1;transport=tls").arg(bed.kamailio().tlsPort()));
        if (!carol->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 10000, established + 1)) {
            return fail(QStringLiteral("baresip's call did not come up"));
        }
        const qint64 from = clock.frames();
        QList<double> resumes;
        double firstStall = -1;
        if (stalled) {
            if (!stallRepeatedly(stopSoundServer, &resumes, &firstStall)) {
                return false;
            }
        } else {
            talk(false);
        }
        rows.append(bench.measure(reference, from, true, resumes, firstStall));
        const int closed = carol->eventCount(QStringLiteral("CALL_CLOSED"));
        carol->command(QStringLiteral("hangup"));
        carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, closed + 1);
    }

    print(rows);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 12;
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    return run(seconds, filter) ? 0 : 1;
}
