/*
 * Runs SRTP calls in which the session description is renegotiated, and proves the result by
 * decoding real audio rather than by trusting signalling alone. SIPp plays scripted scenarios for
 * the SIP side, while PeerMedia sends and receives RTP on a socket whose port is written into the
 * SDP that SIPp sends. Keys chosen by the library are read back from SIPp's message log and turned
 * into session keys with SrtpKeys. Each test first hands PeerMedia the opening keys and checks the
 * sound, then triggers the new offer, hands over the resulting keys and checks again. SIPp must
 * have logged the library's message before its key can be read, so the tests wait for that message
 * first.
 */
#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/sipp_peer.h"
#include "support/sip/tone_analysis.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>
#include <memory>
#include <optional>

using namespace tervanis::test;

namespace {

// The two ends use different tones, so hearing one's own sound back cannot pass for hearing the
// other side.
constexpr int kOurTone = 440;
constexpr int kPeerTone = 1000;
// 20 ms at 8000 samples per second, one byte per sample in mu-law.
constexpr int kSamplesPerPacket = 160;
// The fixed RTP header, before any list of contributing sources.
constexpr int kRtpHeader = 12;
// The 80 bits that HMAC_SHA1_80 keeps of the 20-byte HMAC.
constexpr int kAuthTag = 10;
// Master keys and salts (30 bytes, base64) the scripted peer offers.
const char *const kFirstKey = "WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz";
const char *const kSecondKey = "d2lsbCBoZWFyIHlvdSBub3cgb3IgbmV2ZXIgbW9y";

// G.711 mu-law, as the far end's audio goes on the wire.
quint8 toUlaw(qint16 sample)
{
    // The bias of 132 puts bit 7 or a higher bit into any magnitude, so the search below finds a
    // leading bit. Sample 1000 becomes 1132, whose top bit is 1024: exponent 3, mantissa 1, and
    // the inverted byte is 0xCE.
    constexpr int bias = 0x84;
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    if (value < 0) {
        value = -value;
    }
    // The clip keeps the biased value at 32767 or less, within the 15 bits that the mask starts
    // from. Since value is an int, negating -32768 above does not overflow.
    value = std::min(value, 32635) + bias;
    int exponent = 7;
    for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1) {
        --exponent;
    }
    const int mantissa = (value >> (exponent + 3)) & 0x0f;
    return quint8(~(sign | (exponent << 4) | mantissa));
}

qint16 fromUlaw(quint8 byte)
{
    // The wire byte is inverted, so it is turned back first. 0xCE gives 0x31: (8 + 132) shifted
    // left by 3 is 1120, less 132 is 988, the nearest code to the 1000 that was encoded.
    const int value = ~byte & 0xff;
    const int magnitude = (((value & 0x0f) << 3) + 0x84) << ((value >> 4) & 0x07);
    return qint16((value & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

// Counter mode XORs the data with a keystream, so the same function encrypts and decrypts, and
// zeros as data return the bare keystream. Key and iv must both be 16 bytes. Output is as long as
// the input, with no padding and so no finalising step.
QByteArray aesCtr(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    QByteArray out(data.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
        reinterpret_cast<const unsigned char *>(iv.constData()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &length,
        reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// One direction of SRTP with AES_CM_128_HMAC_SHA1_80 session keys derived from an SDES master key.
struct SrtpKeys
{
    // Session keys of 16, 20 and 14 bytes, in the order that derive fills them by position;
    // reordering the fields would silently swap keys.
    QByteArray cipherKey;
    QByteArray authKey;
    QByteArray salt;

    // Splits the 30 decoded bytes into a 16-byte master key and a 14-byte salt, then takes
    // keystream under the master key as key material. A label separates the three results: 0 for
    // the cipher key, 1 for the authentication key, 2 for the salt.
    static SrtpKeys derive(const QByteArray &inlineKey)
    {
        const QByteArray master = QByteArray::fromBase64(inlineKey);
        const QByteArray key = master.left(16);
        const QByteArray masterSalt = master.mid(16, 14);
        auto derived = [&](char label, int size) {
            QByteArray iv = masterSalt + QByteArray(2, '\0');
            // The label sits in front of a 48-bit index that is zero here. Those 7 bytes line up
            // with the end of the 14-byte salt, which puts the label at byte 7.
            iv[7] = char(iv[7] ^ label);
            return aesCtr(key, iv, QByteArray(size, '\0'));
        };
        return {derived(0, 16), derived(1, 20), derived(2, 14)};
    }

    // Mixes the stream's SSRC into bytes 4 to 7 and the 48-bit packet index into bytes 8 to 13 of
    // the salt. The last two bytes stay zero as the block counter. Index 0x10005, for example,
    // changes byte 11 by 1 and byte 13 by 5.
    QByteArray packetIv(quint32 ssrc, quint64 index) const
    {
        QByteArray iv = salt + QByteArray(2, '\0');
        for (int i = 0; i < 4; ++i) {
            iv[4 + i] = char(iv[4 + i] ^ char(ssrc >> (24 - 8 * i)));
        }
        for (int i = 0; i < 6; ++i) {
            iv[8 + i] = char(iv[8 + i] ^ char(index >> (40 - 8 * i)));
        }
        return iv;
    }

    QByteArray tag(const QByteArray &authenticated, quint32 roc) const
    {
        // The roll-over counter is authenticated in big-endian order but is not part of the
        // packet, so both ends must keep the same count or the tags differ.
        QByteArray input = authenticated;
        input.append(char(roc >> 24)).append(char(roc >> 16)).append(char(roc >> 8)).append(char(roc));
        unsigned char mac[20];
        unsigned int macLength = 0;
        HMAC(EVP_sha1(), authKey.constData(), int(authKey.size()),
            reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size()), mac, &macLength);
        // Only the first 10 of the 20 HMAC bytes travel with the packet.
        return QByteArray(reinterpret_cast<const char *>(mac), kAuthTag);
    }
};

// The scripted peer's media end: a UDP socket that sends a 1000 Hz tone every 20 ms to wherever the library's
// audio comes from, and keeps what it hears from the library, as plain RTP or SRTP with the keys of the moment.
class PeerMedia : public QObject
{
public:
    // Socket and timer live on the test's thread, so packets move only while the test spins its
    // event loop, as the QTRY macros do. The timer runs from the start, but send does nothing
    // until the library has been heard.
    PeerMedia()
    {
        // Port 0 lets the system choose a free one. A failed bind leaves port() at 0, which the
        // tests check before they write it into an offer.
        m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] { receive(); });
        // A coarse timer may drift by some percent, which would disturb the 20 ms packet pace.
        m_clock.setTimerType(Qt::PreciseTimer);
        connect(&m_clock, &QTimer::timeout, this, [this] { send(); });
        m_clock.start(20);
    }

    quint16 port() const { return m_socket.localPort(); }

    // Keys for what we send and what we hear; none = plain RTP. What was heard so far is forgotten.
    void use(std::optional<SrtpKeys> sending, std::optional<SrtpKeys> hearing)
    {
        // Only keys and heard samples change; sequence numbers and the roll-over count run on, as
        // the stream stays the same one. Clearing matters because SRTP that arrives while no
        // hearing keys are set is decoded as if it were plain and lands in m_heard as noise.
        m_sending = std::move(sending);
        m_hearing = std::move(hearing);
        m_heard.clear();
    }

    const QVector<qint16> &heard() const { return m_heard; }
    int packets() const { return m_packets; }

private:
    void send()
    {
        if (m_library.isNull()) {
            return; // the library's address is learnt from its first packet
        }
        QByteArray packet(kRtpHeader, '\0');
        // Version 2, with no padding, extension or contributing sources.
        packet[0] = char(0x80);
        packet[1] = 0; // PCMU
        qToBigEndian<quint16>(m_sequence, packet.data() + 2);
        qToBigEndian<quint32>(m_timestamp, packet.data() + 4);
        qToBigEndian<quint32>(m_ssrc, packet.data() + 8);
        QByteArray payload(kSamplesPerPacket, '\0');
        for (int i = 0; i < kSamplesPerPacket; ++i) {
            // Time comes from the running timestamp, so the tone continues without a jump from one
            // packet to the next.
            const double t = double(m_timestamp + quint32(i)) / 8000.0;
            payload[i] = char(toUlaw(qint16(9000.0 * std::sin(2.0 * M_PI * kPeerTone * t))));
        }
        if (m_sending) {
            // The sequence number alone serves as packet index, which means a roll-over count of
            // 0. That holds until m_sequence wraps after 65535 packets, about 21 minutes of
            // sending.
            payload = aesCtr(m_sending->cipherKey, m_sending->packetIv(m_ssrc, m_sequence), payload);
        }
        packet += payload;
        // The tag covers the header and the encrypted payload, so it can only be computed once
        // both are joined.
        if (m_sending) {
            packet += m_sending->tag(packet, 0);
        }
        m_socket.writeDatagram(packet, m_library, m_libraryPort);
        ++m_sequence;
        m_timestamp += kSamplesPerPacket;
    }

    void receive()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket.receiveDatagram();
            QByteArray packet = datagram.data();
            // Needs a full header, RTP version 2 and payload type 0 with the marker bit ignored.
            // RTCP on the same port falls out as well: its type 200 leaves 72 after the mask.
            if (packet.size() < kRtpHeader || (quint8(packet[0]) >> 6) != 2 || (quint8(packet[1]) & 0x7f) != 0) {
                continue; // not PCMU audio
            }
            // Taken from each audio packet and not just the first, so the tone follows if the
            // library changes its port after a new offer.
            m_library = datagram.senderAddress();
            m_libraryPort = quint16(datagram.senderPort());
            // Counted before the tag check: many packets but no samples in the failure message
            // point to keys that do not match, and not to silence.
            ++m_packets;
            // The low four bits count contributing sources of 4 bytes each, which follow the fixed
            // header.
            const int header = kRtpHeader + 4 * (quint8(packet[0]) & 0x0f);
            const quint16 sequence = qFromBigEndian<quint16>(packet.constData() + 2);
            const quint32 ssrc = qFromBigEndian<quint32>(packet.constData() + 8);
            // A low number right after a high one means the 16-bit sequence wrapped, as in 0xffff
            // followed by 0x0002. Without this step no tag would match after the wrap. The wide
            // margins keep a slightly late packet from counting as a wrap.
            if (m_lastSequence && sequence < 0x1000 && *m_lastSequence > 0xf000) {
                ++m_roc;
            }
            m_lastSequence = sequence;
            QByteArray payload = packet.mid(header);
            if (m_hearing) {
                const QByteArray tag = payload.right(kAuthTag);
                payload.chop(kAuthTag);
                // The sender computed the tag over everything before it, still encrypted, so this
                // check comes before the decryption.
                if (m_hearing->tag(packet.left(packet.size() - kAuthTag), m_roc) != tag) {
                    continue; // not protected with the keys we expect
                }
                // The full index is the roll-over count above the sequence number: count 1 and
                // sequence 5 give 0x10005.
                payload = aesCtr(
                    m_hearing->cipherKey, m_hearing->packetIv(ssrc, (quint64(m_roc) << 16) | sequence), payload);
            }
            for (const char byte : payload) {
                m_heard.append(fromUlaw(quint8(byte)));
            }
        }
    }

    QUdpSocket m_socket;
    QTimer m_clock;
    // Null until the library's first audio packet arrives; send relies on that to stay quiet.
    QHostAddress m_library;
    quint16 m_libraryPort = 0;
    std::optional<SrtpKeys> m_sending;
    std::optional<SrtpKeys> m_hearing;
    quint16 m_sequence = 1;
    quint32 m_timestamp = 0;
    quint32 m_ssrc = 0x5eed1234;
    // Empty until the first packet, so the library's random starting number cannot be taken for a
    // wrap.
    std::optional<quint16> m_lastSequence;
    quint32 m_roc = 0;
    QVector<qint16> m_heard;
    int m_packets = 0;
};

// Builds the SDP for the scripted peer's offers and also for its answers. The version goes into
// the origin line and has to rise with each new description in a call. An empty key leaves out the
// crypto line, whatever the profile says, which is how the tests make a secure profile without
// keys. The text ends without a line break.
QString offer(quint16 port, int version, const QString &profile, const QString &key,
    const QString &direction = QStringLiteral("sendrecv"))
{
    QString sdp = QStringLiteral("v=0\r\no=sipp 1 %1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                 "m=audio %2 %3 0\r\na=rtpmap:0 PCMU/8000\r\n")
                      .arg(version)
                      .arg(port)
                      .arg(profile);
    if (!key.isEmpty()) {
        sdp += QStringLiteral("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:%1\r\n").arg(key);
    }
    return sdp + QStringLiteral("a=") + direction;
}

// The SIP messages SIPp received, in order, from its message log.
QStringList receivedMessages(const QString &log)
{
    QStringList messages;
    // SIPp puts a line of dashes between log entries; the pattern accepts 20 or more of them with
    // any text after.
    static const QRegularExpression separator(QStringLiteral("\\n-{20,}[^\\n]*\\n"));
    for (const QString &block : log.split(separator)) {
        const qsizetype start = block.indexOf(QStringLiteral("message received"));
        if (start >= 0) {
            // The message begins on the line after the entry's heading. Entries for messages that
            // SIPp sent lack the searched words and are skipped.
            messages << block.mid(block.indexOf(QLatin1Char('\n'), start) + 1).trimmed();
        }
    }
    return messages;
}

// The INVITEs the library sent, in order.
QStringList invitesReceived(const QString &log)
{
    // A repeated INVITE would be listed again, so a count taken from this list includes
    // retransmissions.
    QStringList invites;
    for (const QString &message : receivedMessages(log)) {
        if (message.startsWith(QStringLiteral("INVITE "))) {
            invites << message;
        }
    }
    return invites;
}

// The body of the library's answer to our INVITE with that CSeq, if it came.
std::optional<QString> answerTo(const QString &log, int cseq)
{
    // Passes over provisional 1xx replies and returns the first final one as a whole, status line
    // and headers included, so callers can check the status and the SDP on the same text. Requests
    // are excluded by the SIP/2.0 prefix.
    for (const QString &message : receivedMessages(log)) {
        if (message.startsWith(QStringLiteral("SIP/2.0 "))
            && message.contains(QStringLiteral("CSeq: %1 INVITE").arg(cseq))
            && !message.startsWith(QStringLiteral("SIP/2.0 1"))) {
            return message;
        }
    }
    return std::nullopt;
}

// Gives the key of the first crypto line with this suite, or an empty string when there is none,
// which callers treat as an answer without keys.
QString cryptoKey(const QString &message)
{
    static const QRegularExpression key(
        QStringLiteral("a=crypto:\\S+ AES_CM_128_HMAC_SHA1_80 inline:([A-Za-z0-9+/=]+)"));
    return key.match(message).captured(1);
}

} // namespace

// SRTP calls whose far end (SIPp for the signalling, the test for the media) offers again during the call, or answers
// our own new offers: the keys follow what each offer and answer say (or the offer is refused), and the audio goes
// both ways afterwards, checked by frequency at both ends.
class TestNativeReofferScenarios : public QObject
{
    Q_OBJECT
private slots:
    // Only loads the library; registration and sound setup happen afresh before each test and data
    // row in init.
    void initTestCase()
    {
        QString error;
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
    }

    void cleanupTestCase() { m_lib->shutdown(); }

    void init()
    {
        // Stops whatever still runs before the new test bed replaces the old one. The recording's
        // path has to be known before registering, because it is handed over there as the place to
        // play into.
        m_lib->shutdown();
        m_bed = std::make_unique<SipTestbed>();
        m_heard = m_bed->path() + QStringLiteral("/heard.raw");
        registerAliceOverTls(
            m_lib, m_bed.get(), QByteArray("tone:") + QByteArray::number(kOurTone), "file:" + m_heard.toUtf8());
    }

    void cleanup()
    {
        // The order matters: the library stops while the registrar still exists, the logs are read
        // before SIPp is stopped, and the test bed goes last because SIPp was started in its
        // folder.
        m_lib->shutdown();
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << "SIPp:\n" << m_sipp.log() << "\n" << m_sipp.messages().right(8000);
        }
        m_sipp.stop();
        m_bed.reset();
    }

    void reofferDuringAnSrtpCall_data()
    {
        QTest::addColumn<QString>("firstProfile");
        QTest::addColumn<QString>("secondProfile");
        QTest::addColumn<QString>("secondKey");
        // The SIP status expected for the second offer. With 488 the offer is refused and the call
        // must carry on with its first keys, so srtpAfter is true there.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("srtpAfter");
        const QString avp = QStringLiteral("RTP/AVP");
        const QString savp = QStringLiteral("RTP/SAVP");
        const QString first = QString::fromLatin1(kFirstKey);
        const QString second = QString::fromLatin1(kSecondKey);
        // The first offer had keys under the plain profile, so encryption was optional and may be
        // dropped. The row that starts with the secure profile makes the same second offer and
        // expects a refusal.
        QTest::newRow("plain RTP offered without keys") << avp << avp << QString() << 200 << false;
        QTest::newRow("new keys") << avp << avp << second << 200 << true;
        QTest::newRow("the same keys again") << avp << avp << first << 200 << true;
        QTest::newRow("secure profile without keys") << savp << savp << QString() << 488 << true;
        QTest::newRow("secure call offered plain RTP") << savp << avp << QString() << 488 << true;
        QTest::newRow("secure profile with new keys") << savp << savp << second << 200 << true;
    }
    void reofferDuringAnSrtpCall()
    {
        QFETCH(QString, firstProfile);
        QFETCH(QString, secondProfile);
        QFETCH(QString, secondKey);
        QFETCH(int, answer);
        QFETCH(bool, srtpAfter);
        PeerMedia media;
        QVERIFY(media.port() != 0);
        const QString firstKey = QString::fromLatin1(kFirstKey);
        QString error;
        // SIPp is the caller here and reaches alice through kamailio's UDP port. The ACK's Via
        // depends on the expected status: the ACK to a 200 is a transaction of its own and needs a
        // new branch, while the ACK to a 488 belongs to the INVITE and must repeat its Via. SIPp
        // fills in the words in square brackets.
        QVERIFY2(m_sipp.start(m_bed->path(), QStringLiteral("uac_reoffer.xml"), m_bed->sippPort(),
                     QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                     {{QStringLiteral("FIRST_OFFER"), offer(media.port(), 1, firstProfile, firstKey)},
                         {QStringLiteral("SECOND_OFFER"), offer(media.port(), 2, secondProfile, secondKey)},
                         {QStringLiteral("SECOND_ANSWER"), QString::number(answer)},
                         {QStringLiteral("SECOND_ACK_VIA"),
                             answer == 200
                                 ? QStringLiteral("Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]")
                                 : QStringLiteral("[last_Via:]")}},
                     &error),
            qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->incomingCallIds().size(), 1, 10000);
        const int id = m_lib->incomingCallIds().constFirst();
        QCOMPARE(m_lib->answer(id), 0);
        // The log may lag behind answer(), and the library's key can only be read from the logged
        // reply.
        QTRY_VERIFY_WITH_TIMEOUT(answerTo(m_sipp.messages(), 1).has_value(), 10000);
        const QString ourFirstKey = cryptoKey(*answerTo(m_sipp.messages(), 1));
        QVERIFY2(!ourFirstKey.isEmpty(), qPrintable(*answerTo(m_sipp.messages(), 1)));

        // The call starts on SRTP: each side hears the other.
        media.use(SrtpKeys::derive(firstKey.toLatin1()), SrtpKeys::derive(ourFirstKey.toLatin1()));
        expectAudioBothWays(media);
        // A failed check inside the helper returns from the helper only, so the test has to stop
        // itself.
        if (QTest::currentTestFailed()) {
            return;
        }

        QCOMPARE(m_lib->dtmf(id, QStringLiteral("1")), 0); // the peer offers again
        // The second INVITE carries CSeq 2, which tells its answer apart from the first one still
        // in the log.
        QTRY_VERIFY_WITH_TIMEOUT(answerTo(m_sipp.messages(), 2).has_value(), 10000);
        const QString second = *answerTo(m_sipp.messages(), 2);
        QVERIFY2(second.startsWith(QStringLiteral("SIP/2.0 %1").arg(answer)), qPrintable(second));
        const QString ourSecondKey = cryptoKey(second);
        if (answer == 200) {
            // The answer carries keys exactly when SRTP goes on, and new ones when the peer's are new.
            QCOMPARE(!ourSecondKey.isEmpty(), srtpAfter);
            // The key above is found only for one cipher suite; this line also catches a crypto
            // line with any other.
            QCOMPARE(second.contains(QStringLiteral("a=crypto")), srtpAfter);
            if (srtpAfter) {
                // Works in both directions: repeated peer keys must bring back our old key, and
                // new peer keys must bring a different one.
                QCOMPARE(ourSecondKey == ourFirstKey, secondKey == firstKey);
            }
        }
        QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));

        // Afterwards the audio still goes both ways, with the keys the exchange settled on.
        std::optional<SrtpKeys> sending;
        std::optional<SrtpKeys> hearing;
        // Sending uses the peer's own key and hearing uses ours. After a 200 both come from the
        // second exchange, after a 488 both from the first. When SRTP ends, both stay empty and
        // the media turns to plain RTP.
        if (srtpAfter) {
            sending = SrtpKeys::derive((answer == 200 ? secondKey : firstKey).toLatin1());
            hearing = SrtpKeys::derive((answer == 200 ? ourSecondKey : ourFirstKey).toLatin1());
        }
        media.use(sending, hearing);
        // The samples heard before were dropped by use(), so this check cannot pass on audio from
        // before the second offer.
        expectAudioBothWays(media);
        if (QTest::currentTestFailed()) {
            return;
        }

        QCOMPARE(m_lib->dtmf(id, QStringLiteral("2")), 0); // the peer hangs up
        // SIPp exits with 0 only when its scenario ran through, so this also covers the signalling
        // steps not checked above.
        QCOMPARE(m_sipp.waitForExit(20000), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
    }

    // Our own offers during an SRTP call (hold, then resume): an answer without keys declines them, and the call goes
    // on in plain RTP both ways instead of keeping keys the far end no longer uses.
    void answersToOurOffersDuringAnSrtpCall_data()
    {
        QTest::addColumn<bool>("keysKept");
        QTest::newRow("the answers keep the keys") << true;
        QTest::newRow("the answers leave the keys out") << false;
    }
    void answersToOurOffersDuringAnSrtpCall()
    {
        QFETCH(bool, keysKept);
        PeerMedia media;
        QVERIFY(media.port() != 0);
        const QString key = QString::fromLatin1(kFirstKey);
        // An empty key makes offer() leave out the crypto line in both later answers.
        const QString later = keysKept ? key : QString();
        const QString avp = QStringLiteral("RTP/AVP");
        QString error;
        // Here SIPp is the one being called, so it gets no remote address.
        QVERIFY2(
            m_sipp.start(m_bed->path(), QStringLiteral("uas_answer_reoffers.xml"), m_bed->sippPort(), QString(),
                {{QStringLiteral("FIRST_ANSWER"), offer(media.port(), 1, avp, key)},
                    {QStringLiteral("HOLD_ANSWER"), offer(media.port(), 2, avp, later, QStringLiteral("recvonly"))},
                    {QStringLiteral("RESUME_ANSWER"), offer(media.port(), 3, avp, later)}},
                &error),
            qPrintable(error));
        // Without this wait the INVITE could go out before SIPp has its port open.
        QVERIFY2(m_sipp.waitUntilListening(m_bed->sippPort()), qPrintable(m_sipp.log()));
        const int id = m_lib->call(QStringLiteral("sipp"));
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!invitesReceived(m_sipp.messages()).isEmpty(), 5000);
        // The library makes the first offer in this test, so its key stands in its INVITE and not
        // in an answer.
        const QString ourKey = cryptoKey(invitesReceived(m_sipp.messages()).constFirst());
        QVERIFY(!ourKey.isEmpty());
        media.use(SrtpKeys::derive(key.toLatin1()), SrtpKeys::derive(ourKey.toLatin1()));
        expectAudioBothWays(media);
        if (QTest::currentTestFailed()) {
            return;
        }

        // Nothing waits between these calls and the log read below, so both new INVITEs must have
        // reached SIPp by the time hold() returns.
        QCOMPARE(m_lib->hold(id, true), 0);
        QCOMPARE(m_lib->hold(id, false), 0);
        // Our resume offered keys only when the far end had kept them.
        const QStringList invites = invitesReceived(m_sipp.messages());
        // First the INVITE that set up the call, then hold, then resume, which makes index 2 the
        // resume.
        QCOMPARE(invites.size(), 3);
        QCOMPARE(invites.at(2).contains(QStringLiteral("a=crypto")), keysKept);
        std::optional<SrtpKeys> sending;
        std::optional<SrtpKeys> hearing;
        if (keysKept) {
            // Our own key must survive hold and resume unchanged, so the keys from the start of
            // the call apply again.
            QCOMPARE(cryptoKey(invites.at(2)), ourKey);
            sending = SrtpKeys::derive(key.toLatin1());
            hearing = SrtpKeys::derive(ourKey.toLatin1());
        }
        // Also discards what the peer heard around the hold, leaving only sound after the resume
        // to be judged.
        media.use(sending, hearing);
        expectAudioBothWays(media);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(m_lib->hangup(id), 0);
        QCOMPARE(m_sipp.waitForExit(20000), 0);
    }

private:
    // The peer hears our 440 Hz and we hear its 1000 Hz, over the last second of each.
    void expectAudioBothWays(PeerMedia &media)
    {
        // The recording grows through the whole test, so its present size marks where the new
        // sound begins.
        const qsizetype heardMark = QFileInfo(m_heard).size();
        // 8000 samples are one second of the peer's audio. More than half of it must be our tone,
        // so noise from wrong keys does not pass.
        QTRY_VERIFY2_WITH_TIMEOUT(
            media.heard().size() >= 8000 && toneShare(media.heard().mid(media.heard().size() - 8000), kOurTone) > 0.5,
            qPrintable(QStringLiteral("the peer does not hear us: %1 packets, %2 samples of ours")
                           .arg(media.packets())
                           .arg(media.heard().size())),
            10000);
        // The lambda is called on the spot and reads the file again at each retry. With 12000
        // samples required, the 8000 judged begin at least 4000 after the mark.
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const QVector<qint16> heard = readRawSamples(m_heard, heardMark);
                // Past the first half second, which may still hold what came before the change.
                return heard.size() >= 12000 && toneShare(heard.mid(heard.size() - 8000), kPeerTone) > 0.5;
            }(),
            "we do not hear the peer", 10000);
    }

    PjwLibrary *m_lib = nullptr;
    // Replaced before each test and data row, which gives each its own registrar and folder.
    std::unique_ptr<SipTestbed> m_bed;
    SippPeer m_sipp;
    // Path of the raw recording the library plays into, inside the current test bed's folder and
    // so valid only as long as m_bed.
    QString m_heard;
};

QTEST_GUILESS_MAIN(TestNativeReofferScenarios)
#include "tst_native_reoffer_scenarios.moc"
