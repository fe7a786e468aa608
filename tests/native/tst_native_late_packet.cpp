#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <cmath>

// After the standard and Qt headers: the C library's headers under it define words of their own.
#include "call_media.h"

namespace {

constexpr int kSamples = 160; // 20 ms at 8 kHz
constexpr int kPackets = 40;
constexpr int kLate = 20; // the packet that comes late (or never), in the middle of the sound
// The far end's packets arrive 2 ms into each 20 ms, and the call's clock reads 3 ms after them: a packet more than
// 3 ms late has missed its turn.
constexpr int kArrivalMs = 2;
constexpr int kTickMs = 5;
constexpr int kSameSample = 64; // what two G.711 decoders may differ by

// G.711 mu-law, as the far end's audio goes on the wire.
quint8 toUlaw(qint16 sample)
{
    constexpr int bias = 0x84;
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    value = std::min(std::abs(value), 32635) + bias;
    int exponent = 7;
    for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1) {
        --exponent;
    }
    const int mantissa = (value >> (exponent + 3)) & 0x0f;
    return quint8(~(sign | (exponent << 4) | mantissa));
}

qint16 fromUlaw(quint8 byte)
{
    const int value = ~byte & 0xff;
    const int magnitude = (((value & 0x0f) << 3) + 0x84) << ((value >> 4) & 0x07);
    return qint16((value & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

// A rising sweep, so that no two packets of it sound alike: packet k's payload.
QByteArray sweepPacket(int k)
{
    QByteArray payload(kSamples, '\0');
    for (int i = 0; i < kSamples; ++i) {
        const double t = double(k * kSamples + i) / 8000.0;
        payload[i] = char(toUlaw(qint16(8000.0 * std::sin(2.0 * M_PI * (300.0 * t + 1000.0 * t * t)))));
    }
    return payload;
}

bool sameFrame(const pjw::Frame &heard, const QByteArray &payload)
{
    for (int i = 0; i < kSamples; ++i) {
        if (std::abs(heard[size_t(i)] - fromUlaw(quint8(payload[i]))) > kSameSample) {
            return false;
        }
    }
    return true;
}

} // namespace

// What the far end says, a packet every 20 ms, through the call's receiving side (the jitter buffer and the queue to
// the call's clock, built from the library's own sources) on a clock the test turns itself: one packet of a sound
// comes late, and what is heard is checked frame by frame against what was sent.
class TestNativeLatePacket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(libre_init(), 0); }
    void cleanupTestCase() { libre_close(); }

    // Every packet that came is heard whole, in order: one that comes after its successor (but before the clock
    // needs that one) is played after a frame of gap, not dropped for being late.
    void latePacketInASoundIsHeardWhole_data()
    {
        QTest::addColumn<int>("lateMs"); // -1: never comes
        QTest::newRow("on time") << 0;
        QTest::newRow("10 ms late") << 10;
        QTest::newRow("30 ms late, after its successor") << 30;
        QTest::newRow("lost") << -1;
    }
    void latePacketInASoundIsHeardWhole()
    {
        QFETCH(int, lateMs);
        QUdpSocket far;
        QVERIFY(far.bind(QHostAddress::LocalHost, 0));
        pjw::CallMedia media;
        sa local;
        sa_set_str(&local, "127.0.0.1", 0);
        QCOMPARE(media.open(local), 0);
        const QByteArray offer = QStringLiteral("v=0\r\no=far 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
                                                "t=0 0\r\nm=audio %1 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
                                                "a=sendrecv\r\n")
                                     .arg(far.localPort())
                                     .toLatin1();
        mbuf *offered = mbuf_alloc(size_t(offer.size()));
        mbuf_write_mem(offered, reinterpret_cast<const uint8_t *>(offer.constData()), size_t(offer.size()));
        offered->pos = 0;
        QVERIFY(media.acceptOffer(offered));
        mem_deref(offered);
        mbuf *answer = nullptr;
        QCOMPARE(media.encode(&answer, false), 0);
        const QString answerText = QString::fromLatin1(reinterpret_cast<const char *>(answer->buf), int(answer->end));
        mem_deref(answer);
        const quint16 port
            = quint16(QRegularExpression(QStringLiteral("m=audio (\\d+) ")).match(answerText).captured(1).toUInt());
        QVERIFY2(port != 0, qPrintable(answerText));
        QVERIFY(media.start());

        // When each packet arrives (ms on the test's clock); none for a lost one.
        QList<std::pair<double, int>> arrivals;
        for (int k = 0; k < kPackets; ++k) {
            if (k != kLate) {
                arrivals.append({k * 20.0 + kArrivalMs, k});
            } else if (lateMs >= 0) {
                arrivals.append({k * 20.0 + kArrivalMs + lateMs, k});
            }
        }
        std::sort(arrivals.begin(), arrivals.end());
        QList<pjw::Frame> heard;
        qsizetype next = 0;
        for (int tick = 0; tick < kPackets + 5; ++tick) {
            while (next < arrivals.size() && arrivals[next].first <= tick * 20.0 + kTickMs) {
                const int k = arrivals[next++].second;
                QByteArray packet(12, '\0');
                packet[0] = char(0x80);
                packet[1] = char(k == 0 ? 0x80 : 0x00); // PCMU, the first with the marker
                qToBigEndian<quint16>(quint16(1000 + k), packet.data() + 2);
                qToBigEndian<quint32>(quint32(k * kSamples), packet.data() + 4);
                qToBigEndian<quint32>(0x5eed1234, packet.data() + 8);
                QCOMPARE(far.writeDatagram(packet + sweepPacket(k), QHostAddress::LocalHost, port), 12 + kSamples);
            }
            pjw::Frame frame;
            media.receive(frame);
            heard.append(frame);
        }
        media.stop();

        // Where each packet was heard: in order, each whole.
        QStringList where;
        qsizetype at = 0;
        for (int k = 0; k < kPackets - 2; ++k) {
            const qsizetype found = [&] {
                for (qsizetype i = at; i < heard.size(); ++i) {
                    if (sameFrame(heard[i], sweepPacket(k))) {
                        return i;
                    }
                }
                return qsizetype(-1);
            }();
            where.append(QStringLiteral("%1@%2").arg(k).arg(found));
            if (found >= 0) {
                at = found + 1;
            }
            if (k != kLate || lateMs >= 0) {
                QVERIFY2(found >= 0,
                    qPrintable(QStringLiteral("packet %1 not heard; heard: %2").arg(k).arg(where.join(' '))));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestNativeLatePacket)
#include "tst_native_late_packet.moc"
