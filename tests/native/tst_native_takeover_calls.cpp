#include "services/telephony/call_controller.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/demo_client.h"
#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_library.h"
#include "support/sip/pjw_peer.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/sipp_peer.h"
#include "support/sip/tone_analysis.h"
#include "support/standin_wait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <cmath>

#include <memory>

using namespace tervanis;
using namespace tervanis::test;

namespace {

constexpr int kColleagueHz = 1000;
constexpr int kAgentHz = 600;
constexpr int kCustomerHz = 1500; // what the customer says to the colleague
constexpr int kOtherPartyHz = 300; // the colleague's other call
constexpr double kOneOfTwo = 0.2; // the share of the power a voice has in a mix of two

qint16 fromUlaw(quint8 code)
{
    code = ~code;
    const int magnitude = ((((code & 0x0f) << 3) + 0x84) << ((code >> 4) & 0x07)) - 0x84;
    return qint16((code & 0x80) ? -magnitude : magnitude);
}

quint8 toUlaw(qint16 sample)
{
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    value = std::min(std::abs(value), 32635) + 0x84;
    int exponent = 7;
    for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1) {
        --exponent;
    }
    const int mantissa = (value >> (exponent + 3)) & 0x0f;
    return quint8(~(sign | (exponent << 4) | mantissa));
}

// The customer's side of the call with the colleague: an RTP port that keeps what arrives (PCMU), each packet with
// the time it came, and says a tone of its own to the colleague's media address every 20 ms.
class CustomerEar : public QObject
{
public:
    explicit CustomerEar(int toneHz = kCustomerHz) : m_toneHz(toneHz)
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] { read(); });
        m_clock.start();
        m_voice.setInterval(20);
        connect(&m_voice, &QTimer::timeout, this, [this] { say(); });
    }
    quint16 port() const { return m_socket.localPort(); }
    void speakTo(quint16 port)
    {
        m_target = port;
        m_voice.start();
    }
    qint64 now() const { return m_clock.elapsed(); }
    // What arrived from the given time on.
    QVector<qint16> heardSince(qint64 sinceMs) const
    {
        QVector<qint16> out;
        for (const auto &[at, samples] : m_heard) {
            if (at >= sinceMs) {
                out += samples;
            }
        }
        return out;
    }

private:
    void read()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QByteArray packet = m_socket.receiveDatagram().data();
            if (packet.size() <= 12 || (quint8(packet.at(1)) & 0x7f) != 0) {
                continue; // PCMU only (no DTMF events)
            }
            const int headerSize = 12 + 4 * (quint8(packet.at(0)) & 0x0f);
            QVector<qint16> samples;
            for (int i = headerSize; i < packet.size(); ++i) {
                samples.append(fromUlaw(quint8(packet.at(i))));
            }
            m_heard.append({now(), samples});
        }
    }
    void say()
    {
        QByteArray packet(12, '\0');
        packet[0] = char(0x80);
        packet[1] = char(0);
        packet[2] = char(m_sequence >> 8);
        packet[3] = char(m_sequence & 0xff);
        for (int i = 0; i < 4; ++i) {
            packet[4 + i] = char((m_timestamp >> (24 - 8 * i)) & 0xff);
            packet[8 + i] = char((0x5eed1234u >> (24 - 8 * i)) & 0xff);
        }
        for (int i = 0; i < 160; ++i) {
            const double phase = 2 * M_PI * m_toneHz * double(m_timestamp + quint32(i)) / 8000.0;
            packet.append(char(toUlaw(qint16(8000 * std::sin(phase)))));
        }
        ++m_sequence;
        m_timestamp += 160;
        m_socket.writeDatagram(packet, QHostAddress::LocalHost, m_target);
    }

    int m_toneHz = kCustomerHz;
    QUdpSocket m_socket;
    QElapsedTimer m_clock;
    QTimer m_voice;
    quint16 m_target = 0;
    quint16 m_sequence = 0;
    quint32 m_timestamp = 0;
    QList<std::pair<qint64, QVector<qint16>>> m_heard;
};

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// Whether the recording holds at least a second after offset, most of it the tone.
bool hearsTone(const QString &path, qint64 offset, int hz)
{
    const QVector<qint16> samples = readRawSamples(path, offset);
    return samples.size() >= 8000 && windowsWithTone(samples, hz) > 0.6;
}

// Runs an operation of the colleague's phone to its end; whether it ended without an error.
bool finished(QCoro::Task<> task)
{
    return testsupport::waitForTask(testsupport::completes(std::move(task)), 20000).value.value_or(false);
}

QString describe(const QList<ActiveCall> &lines)
{
    QStringList out;
    for (const ActiveCall &line : lines) {
        out.append(QStringLiteral("%1:%2:%3").arg(line.id, toText(line.state), line.remoteName));
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

// An attended transfer to a colleague whose phone runs this library too. The agent (bob: a second instance of the
// library, in a process of its own) consults the colleague (alice: the engine and call controller here, as the
// window drives them), and the customer, a standard transferee, calls the colleague with Replaces. The colleague's
// phone takes the call over without ringing, in the consultation's place; the consultation is gone at both ends.
class TestNativeTakeoverCalls : public QObject
{
    Q_OBJECT

    CallController &controller() { return m_container->notifier(callControllerProvider); }

    std::optional<ActiveCall> onlyLine() const
    {
        const QList<ActiveCall> lines = m_engine->calls();
        return lines.size() == 1 ? std::optional(lines.constFirst()) : std::nullopt;
    }

private slots:
    void init()
    {
        m_bed = std::make_unique<SipTestbed>();
        QString error;
        QVERIFY2(m_bed->startRegistrar(&error), qPrintable(error));
        m_colleagueHeard = m_bed->path() + QStringLiteral("/colleague.raw");
        qputenv("PJW_CA_FILE", m_bed->caFile().toUtf8());
        qputenv("PJW_AUDIO_SOURCE", "tone:" + QByteArray::number(kColleagueHz));
        qputenv("PJW_AUDIO_SINK", "file:" + m_colleagueHeard.toUtf8());
        m_engine = std::make_shared<PjsipTelephonyEngine>();
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine))});
        controller();
        QVERIFY(finished(m_engine->registerAccount(SipCredentials {QStringLiteral("alice"),
            SipTestbed::password(QStringLiteral("alice")), m_bed->domain(), std::nullopt, QString()})));
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->registrationState(), RegistrationState::registered, 15000);

        m_agentHeard = m_bed->path() + QStringLiteral("/agent.raw");
        m_agent = std::make_unique<PjwPeer>();
        QVERIFY2(m_agent->start({{QStringLiteral("PJW_AUDIO_SOURCE"), QStringLiteral("tone:%1").arg(kAgentHz)},
                                    {QStringLiteral("PJW_AUDIO_SINK"), QStringLiteral("file:") + m_agentHeard}},
                     &error),
            qPrintable(error));
        QCOMPARE(m_agent->call(QStringLiteral("register"),
                     {QStringLiteral("bob"), SipTestbed::password(QStringLiteral("bob")), m_bed->domain()}),
            0);
        QTRY_VERIFY_WITH_TIMEOUT(m_agent->hasEvent(1, -1, 2), 15000);
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << "customer:\n" << m_customer.log() << "\n" << m_customer.messages().right(20000);
            qWarning().noquote() << "agent:\n" << (m_agent ? m_agent->log() : QString());
        }
        if (m_container) {
            m_container->dispose();
            m_container.reset();
        }
        if (m_engine) {
            finished(m_engine->dispose());
            m_engine.reset();
        }
        m_agent.reset();
        m_customer.stop();
        m_ear = std::make_unique<CustomerEar>();
        m_bed.reset();
    }

    void attendedTransferIsTakenOverWithoutRinging()
    {
        int customer = -1;
        int consultation = -1;
        QString consulted;
        QVERIFY(consultColleague(&customer, &consultation, &consulted));
        const auto published = recordLists();

        // One press of the transfer.
        QCOMPARE(m_agent->call(QStringLiteral("attended"), {QString::number(customer), QString::number(consultation)}),
            0);

        // The colleague's phone: the customer's call is the one line, answered, and the current one.
        QTRY_VERIFY2_WITH_TIMEOUT(
            onlyLine() && onlyLine()->id != consulted, qPrintable(describe(m_engine->calls())), 15000);
        const ActiveCall taken = *onlyLine();
        QCOMPARE(taken.state, CallState::confirmed);
        QCOMPARE(taken.direction, CallDirection::inbound);
        QCOMPARE(taken.remoteName, QStringLiteral("Cliente"));
        QCOMPARE(taken.remoteNumber, QStringLiteral("sipp"));
        QCOMPARE(controller().state()->id, taken.id);
        // Nothing rang on the way.
        QVERIFY(!published->isEmpty());
        for (const QList<ActiveCall> &lines : std::as_const(*published)) {
            for (const ActiveCall &line : lines) {
                QVERIFY2(line.state != CallState::incoming, qPrintable(line.id + " " + line.remoteName));
            }
        }

        // The agent's phone: transferred; the consultation and then the customer's call end, so the last party the
        // agent's screens had is the customer.
        QTRY_COMPARE_WITH_TIMEOUT(transferOutcome(m_agent->events(), customer), kTransferred, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_agent->hasEvent(kCallState, customer, kDisconnected), 10000);
        QVERIFY(m_agent->hasEvent(kCallState, consultation, kDisconnected));
        QVERIFY(m_agent->eventIndex(kCallState, consultation, kDisconnected)
            < m_agent->eventIndex(kCallState, customer, kDisconnected));
        QCOMPARE(m_agent->incomingCallIds(), QList<int> {customer});

        // The colleague and the customer hear each other.
        QVERIFY(customerSpeaks());
        const qint64 colleagueMark = fileSize(m_colleagueHeard);
        const qint64 earMark = m_ear->now();
        QTRY_VERIFY_WITH_TIMEOUT(hearsTone(m_colleagueHeard, colleagueMark, kCustomerHz), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(earHears(earMark, kColleagueHz), 10000);
        QVERIFY(finished(controller().hangup()));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 10000);
        QCOMPARE(m_container->read(pendingWrapUpProvider), std::optional(QStringLiteral("sipp")));
        QCOMPARE(m_customer.waitForExit(20000), 0);
        // The customer's call to the colleague was answered with no ringing in between.
        const QString toColleague = m_customer.messages().section(QStringLiteral("Replaces:"), 1);
        QVERIFY(!toColleague.isEmpty());
        QVERIFY2(!toColleague.contains(QStringLiteral("SIP/2.0 180")), qPrintable(toColleague.left(3000)));
    }

    // The customer's call takes the consultation's place as the colleague left it: a held consultation is taken
    // over held, and no voice passes either way until the colleague resumes it; a live one is taken over live with
    // the colleague's other calls held first, as answering a call holds them.
    void takeoverKeepsTheLineAsItStood_data()
    {
        QTest::addColumn<bool>("consultationHeld");
        QTest::addColumn<bool>("otherCall"); // the colleague is on a live call with another party as well
        // The hold's answer reached the library, and the takeover came before the engine heard of it: the library
        // is held straight through, with the engine's window left open as long as the test likes.
        QTest::addColumn<bool>("holdUnheard");
        QTest::newRow("consultation held") << true << false << false;
        QTest::newRow("consultation held, the hold not yet heard of by the engine") << true << false << true;
        QTest::newRow("consultation held, a live call with another party") << true << true << false;
        QTest::newRow("consultation live, a live call with another party") << false << true << false;
    }
    void takeoverKeepsTheLineAsItStood()
    {
        QFETCH(bool, consultationHeld);
        QFETCH(bool, otherCall);
        QFETCH(bool, holdUnheard);
        // The other party runs this library too, in a process of its own: what it hears is written as it comes.
        std::unique_ptr<PjwPeer> other;
        const QString otherHeard = m_bed->path() + QStringLiteral("/other.raw");
        QString otherLine;
        if (otherCall) {
            other = std::make_unique<PjwPeer>();
            otherLine = callOtherParty(other.get(), otherHeard);
            QVERIFY(!otherLine.isEmpty());
        }
        int customer = -1;
        int consultation = -1;
        QString consulted;
        QVERIFY(consultColleague(&customer, &consultation, &consulted));
        if (consultationHeld && holdUnheard) {
            QString error;
            PjwLibrary *library = PjwLibrary::shared(&error);
            QVERIFY2(library, qPrintable(error));
            QCOMPARE(library->hold(consulted.toInt(), true), 0);
            QCOMPARE(lineState(consulted), std::optional(CallState::confirmed));
        } else if (consultationHeld) {
            QVERIFY(finished(m_engine->setHold(consulted, true)));
            QCOMPARE(lineState(consulted), std::optional(CallState::held));
        }
        if (otherCall) {
            // Answering the consultation held the other call; the colleague takes it back.
            QCOMPARE(lineState(otherLine), std::optional(CallState::held));
            QVERIFY(finished(m_engine->setHold(otherLine, false)));
            QCOMPARE(lineState(otherLine), std::optional(CallState::confirmed));
        }

        // Every list the engine publishes from here on: the window, the call history and the supervision feed see
        // the line through these, so the line taken over must never show another state on its way.
        QMetaObject::Connection recording;
        const auto published = recordLists(&recording);
        const QString taken = transferToColleague(customer, consultation, consulted, otherLine);
        QVERIFY(!taken.isEmpty());
        const CallState keeps = consultationHeld ? CallState::held : CallState::confirmed;
        QCOMPARE(lineState(taken), std::optional(keeps));
        if (otherCall) {
            QCOMPARE(lineState(otherLine), std::optional(consultationHeld ? CallState::confirmed : CallState::held));
        }

        // Three seconds of the call as it was taken over.
        const auto [customerHeard, colleagueHeard, otherPartyHeard] = listen(other ? otherHeard : QString());
        // From its first appearance to three seconds after its dialog came up, the line stood as it was taken over.
        disconnect(recording);
        const QStringList wentThrough = statesOf(*published, taken);
        QVERIFY2(!wentThrough.isEmpty(), qPrintable(describe(m_engine->calls())));
        QVERIFY2(wentThrough.count(toText(keeps)) == wentThrough.size(),
            qPrintable(wentThrough.join(QStringLiteral(" → "))));
        // The other party's phone wrote those seconds, whatever it heard in them.
        QVERIFY(!other || otherPartyHeard.size() >= 16000);
        if (consultationHeld) {
            // Nothing of the colleague reaches the customer, nor the customer the colleague or the other party.
            QVERIFY2(windowsWithTone(customerHeard, kColleagueHz) < 0.1,
                qPrintable(QString::number(customerHeard.size())));
            QVERIFY(windowsWithTone(colleagueHeard, kCustomerHz) < 0.1);
            if (other) {
                QVERIFY(windowsWithTone(otherPartyHeard, kCustomerHz) < 0.1);
                // Still talking with the colleague.
                QVERIFY2(windowsWithTone(otherPartyHeard, kColleagueHz) > 0.6,
                    qPrintable(QStringLiteral("%1 samples, %2 of the windows with the colleague, level %3 (%4)")
                                   .arg(otherPartyHeard.size())
                                   .arg(windowsWithTone(otherPartyHeard, kColleagueHz))
                                   .arg(rmsLevel(otherPartyHeard))
                                   .arg(other->log())));
            }
            // The colleague resumes it (and holds the other call, as the swap control does).
            if (other) {
                QVERIFY(finished(controller().swapLines()));
                QCOMPARE(lineState(otherLine), std::optional(CallState::held));
            } else {
                QVERIFY(finished(controller().toggleHold()));
            }
            QCOMPARE(lineState(taken), std::optional(CallState::confirmed));
            const qint64 resumed = m_ear->now();
            const qint64 colleagueResumed = fileSize(m_colleagueHeard);
            QTRY_VERIFY_WITH_TIMEOUT(earHears(resumed, kColleagueHz), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(hearsTone(m_colleagueHeard, colleagueResumed, kCustomerHz), 10000);
        } else {
            // The customer and the colleague talk; the other party, held, hears neither.
            QVERIFY(windowsWithTone(customerHeard, kColleagueHz) > 0.6);
            QVERIFY(windowsWithTone(customerHeard, kOtherPartyHz) < 0.1);
            QVERIFY(windowsWithTone(colleagueHeard, kCustomerHz) > 0.6);
            QVERIFY(windowsWithTone(otherPartyHeard, kCustomerHz) < 0.1);
            QVERIFY(windowsWithTone(otherPartyHeard, kColleagueHz) < 0.1);
        }
        QVERIFY(finished(controller().hangupAll()));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 10000);
        QCOMPARE(m_customer.waitForExit(20000), 0);
    }

    // A live takeover while the colleague's resume of another call is still out (its far end answers it only after
    // two seconds): the resume is withdrawn, that call stays held and is held again at its far end once its answer is
    // in, so when every answer is in exactly one line is live, the one taken over.
    void takeoverWhileAResumeIsOut()
    {
        QString error;
        CustomerEar otherEar(kOtherPartyHz);
        SippPeer otherParty;
        QVERIFY2(otherParty.start(m_bed->path(), QStringLiteral("uas_slow_resume.xml"), m_bed->sippPort(), QString(),
                     {{QStringLiteral("EARS"), QString::number(otherEar.port())},
                         {QStringLiteral("RESUME_AFTER"), QStringLiteral("2000")}},
                     &error),
            qPrintable(error));
        QVERIFY2(otherParty.waitUntilListening(m_bed->sippPort()), qPrintable(otherParty.log()));
        QVERIFY(finished(controller().dialNumber(QStringLiteral("sipp@") + m_bed->domain())));
        QTRY_VERIFY_WITH_TIMEOUT(onlyLine() && onlyLine()->state == CallState::confirmed, 10000);
        const QString otherLine = onlyLine()->id;
        static const QRegularExpression ourMedia(QStringLiteral("INVITE [\\s\\S]*?m=audio (\\d+)"));
        const QRegularExpressionMatch media = ourMedia.match(otherParty.messages());
        QVERIFY(media.hasMatch());
        otherEar.speakTo(quint16(media.captured(1).toUInt()));
        QVERIFY(finished(m_engine->setHold(otherLine, true)));
        QCOMPARE(lineState(otherLine), std::optional(CallState::held));

        int customer = -1;
        int consultation = -1;
        QString consulted;
        QVERIFY(consultColleague(&customer, &consultation, &consulted));
        const auto published = recordLists();
        // The colleague resumes the other call; its far end takes its time to answer.
        auto resume = testsupport::completes(m_engine->setHold(otherLine, false));
        // The INVITEs the other party had, told apart by CSeq (the proxy repeats one that waits for its answer).
        const auto invites = [&otherParty] {
            static const QRegularExpression cseq(QStringLiteral("(?m)^CSeq:\\s*(\\d+) INVITE"));
            QSet<QString> seen;
            for (const QRegularExpressionMatch &match : cseq.globalMatch(otherParty.messages())) {
                seen.insert(match.captured(1));
            }
            return seen.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(invites(), 3, 10000);
        const QString taken = transferToColleague(customer, consultation, consulted, otherLine);
        QVERIFY(!taken.isEmpty());

        // Every answer in: the resume's, then the hold's that follows it.
        testsupport::waitForTask(std::move(resume), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(invites(), 4, 10000);
        const QString lastOffer
            = otherParty.messages().section(QRegularExpression(QStringLiteral("(?m)^INVITE sip:")), -1);
        QVERIFY2(lastOffer.contains(QStringLiteral("a=sendonly")), qPrintable(lastOffer.left(2000)));
        QCOMPARE(lineState(otherLine), std::optional(CallState::held));
        QCOMPARE(lineState(taken), std::optional(CallState::confirmed));
        // Never two live lines on the way (the consultation shows beside the line taking it over until it ends).
        for (const QList<ActiveCall> &lines : std::as_const(*published)) {
            const auto live = std::count_if(lines.cbegin(), lines.cend(),
                [&consulted](const ActiveCall &line) { return line.id != consulted && line.state != CallState::held; });
            QVERIFY2(live <= 1, qPrintable(describe(lines)));
        }

        // Three seconds of it: the colleague and the customer talk; the other party hears neither, nor is heard.
        const auto [customerHeard, colleagueHeard, otherHeard] = listen(QString(), &otherEar);
        QVERIFY(windowsWithTone(customerHeard, kColleagueHz) > 0.6);
        QVERIFY(windowsWithTone(customerHeard, kOtherPartyHz, kOneOfTwo) < 0.1);
        QVERIFY(windowsWithTone(colleagueHeard, kCustomerHz) > 0.6);
        QVERIFY(windowsWithTone(colleagueHeard, kOtherPartyHz, kOneOfTwo) < 0.1);
        QVERIFY(windowsWithTone(otherHeard, kColleagueHz, kOneOfTwo) < 0.1);
        QVERIFY(windowsWithTone(otherHeard, kCustomerHz, kOneOfTwo) < 0.1);
        QVERIFY(finished(controller().hangupAll()));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 10000);
        const int otherExit = otherParty.waitForExit(20000);
        QVERIFY2(otherExit == 0, qPrintable(otherParty.log() + otherParty.messages().right(6000)));
        QCOMPARE(m_customer.waitForExit(20000), 0);
    }

    // The consultation was merged with the colleague's other call into a conference when the customer takes it
    // over: the customer takes its place in the conference, so the other party is not held and the three of them
    // hear each other.
    void takeoverOfAConferencePartyKeepsTheConference()
    {
        PjwPeer other;
        const QString otherHeard = m_bed->path() + QStringLiteral("/other.raw");
        const QString otherLine = callOtherParty(&other, otherHeard);
        QVERIFY(!otherLine.isEmpty());
        int customer = -1;
        int consultation = -1;
        QString consulted;
        QVERIFY(consultColleague(&customer, &consultation, &consulted));
        QVERIFY(finished(controller().merge()));
        QTRY_COMPARE_WITH_TIMEOUT(m_container->read(conferenceActiveProvider), true, 10000);
        QCOMPARE(lineState(otherLine), std::optional(CallState::confirmed));
        QCOMPARE(lineState(consulted), std::optional(CallState::confirmed));

        const auto published = recordLists();
        const QString taken = transferToColleague(customer, consultation, consulted, otherLine);
        QVERIFY(!taken.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(lineState(taken), std::optional(CallState::confirmed), 10000);
        QCOMPARE(lineState(otherLine), std::optional(CallState::confirmed));
        QVERIFY(m_container->read(conferenceActiveProvider));
        for (const QList<ActiveCall> &lines : std::as_const(*published)) {
            for (const ActiveCall &line : lines) {
                QVERIFY2(line.state != CallState::held, qPrintable(describe(lines)));
            }
        }

        // Three seconds of the conference: each hears the two others.
        QTest::qWait(1000); // the voices reach every ear
        const auto [customerHeard, colleagueHeard, otherPartyHeard] = listen(otherHeard);
        const auto figures = [&] {
            return QStringLiteral("customer hears colleague %1 other %2; colleague hears customer %3 other %4; other "
                                  "hears colleague %5 customer %6")
                .arg(windowsWithTone(customerHeard, kColleagueHz, kOneOfTwo))
                .arg(windowsWithTone(customerHeard, kOtherPartyHz, kOneOfTwo))
                .arg(windowsWithTone(colleagueHeard, kCustomerHz, kOneOfTwo))
                .arg(windowsWithTone(colleagueHeard, kOtherPartyHz, kOneOfTwo))
                .arg(windowsWithTone(otherPartyHeard, kColleagueHz, kOneOfTwo))
                .arg(windowsWithTone(otherPartyHeard, kCustomerHz, kOneOfTwo));
        };
        qInfo().noquote() << figures();
        for (const auto &[heard, hz] : {std::pair(customerHeard, kColleagueHz), std::pair(customerHeard, kOtherPartyHz),
                 std::pair(colleagueHeard, kCustomerHz), std::pair(colleagueHeard, kOtherPartyHz),
                 std::pair(otherPartyHeard, kColleagueHz), std::pair(otherPartyHeard, kCustomerHz)}) {
            QVERIFY2(heard.size() >= 16000 && windowsWithTone(heard, hz, kOneOfTwo) > 0.8, qPrintable(figures()));
        }
        QVERIFY(finished(controller().hangupAll()));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 10000);
        QCOMPARE(m_customer.waitForExit(20000), 0);
    }

private:
    // The customer calls the agent, who answers, holds it and consults the colleague, who answers as the incoming
    // box's Accept does.
    bool consultColleague(int *customer, int *consultation, QString *consulted)
    {
        QString error;
        m_customer.setExtraArguments({QStringLiteral("-rtp_echo"), QStringLiteral("-timeout"), QStringLiteral("90s")});
        if (!m_customer.start(m_bed->path(), QStringLiteral("uac_attended_customer.xml"), findFreePorts(1),
                QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                {{QStringLiteral("AGENT"), QStringLiteral("bob")},
                    {QStringLiteral("EARS"), QString::number(m_ear->port())}},
                &error)) {
            qWarning().noquote() << error;
            return false;
        }
        auto waitFor = [](const std::function<bool()> &ready) { return QTest::qWaitFor(ready, 15000); };
        // The agent takes the customer's call and hears itself said back.
        if (!waitFor([this] { return !m_agent->incomingCallIds().isEmpty(); })) {
            return false;
        }
        *customer = m_agent->incomingCallIds().constFirst();
        const int id = *customer;
        if (m_agent->call(QStringLiteral("answer"), {QString::number(id)}) != 0
            || !waitFor([this, id] { return m_agent->hasEvent(kCallState, id, kConfirmed); })) {
            return false;
        }
        const qint64 agentMark = fileSize(m_agentHeard);
        if (!waitFor([this, agentMark] { return hearsTone(m_agentHeard, agentMark, kAgentHz); })
            || m_agent->call(QStringLiteral("hold"), {QString::number(id), QStringLiteral("1")}) != 0) {
            return false;
        }
        const qsizetype linesBefore = m_engine->calls().size();
        *consultation = m_agent->call(QStringLiteral("call"), {QStringLiteral("alice")});
        if (*consultation < 0 || !waitFor([this, linesBefore] {
                const QList<ActiveCall> lines = m_engine->calls();
                return lines.size() > linesBefore && lines.constLast().state == CallState::incoming;
            })) {
            return false;
        }
        *consulted = m_engine->calls().constLast().id;
        const QString line = *consulted;
        const int consult = *consultation;
        return finished(controller().accept())
            && waitFor([this, line] { return lineState(line) == CallState::confirmed; })
            && waitFor([this, consult] { return m_agent->hasEvent(kCallState, consult, kConfirmed); });
    }

    // The colleague calls another party that runs this library too (dave, saying its own tone and writing what it
    // hears to the file given), who answers; the colleague's line to it, empty when it did not come up.
    QString callOtherParty(PjwPeer *other, const QString &heard)
    {
        QString error;
        if (!other->start({{QStringLiteral("PJW_AUDIO_SOURCE"), QStringLiteral("tone:%1").arg(kOtherPartyHz)},
                              {QStringLiteral("PJW_AUDIO_SINK"), QStringLiteral("file:") + heard}},
                &error)) {
            qWarning().noquote() << error;
            return QString();
        }
        auto waitFor = [](const std::function<bool()> &ready) { return QTest::qWaitFor(ready, 15000); };
        if (other->call(QStringLiteral("register"),
                {QStringLiteral("dave"), SipTestbed::password(QStringLiteral("dave")), m_bed->domain()})
                != 0
            || !waitFor([other] { return other->hasEvent(1, -1, 2); })
            || !finished(controller().dialNumber(QStringLiteral("dave@") + m_bed->domain()))
            || !waitFor([other] { return !other->incomingCallIds().isEmpty(); })
            || other->call(QStringLiteral("answer"), {QString::number(other->incomingCallIds().constFirst())}) != 0
            || !waitFor([this] { return onlyLine() && onlyLine()->state == CallState::confirmed; })) {
            return QString();
        }
        return onlyLine()->id;
    }

    struct Heard
    {
        QVector<qint16> customer;
        QVector<qint16> colleague;
        QVector<qint16> other;
    };
    // What each ear hears in the next three seconds: the customer's, the colleague's, and the other party's (what its
    // phone writes to the file given, or its own ear).
    Heard listen(const QString &otherFile, const CustomerEar *otherEar = nullptr)
    {
        const qint64 earMark = m_ear->now();
        const qint64 colleagueMark = fileSize(m_colleagueHeard);
        const qint64 otherMark = otherEar ? otherEar->now() : fileSize(otherFile);
        QTest::qWait(3000);
        Heard heard {m_ear->heardSince(earMark), readRawSamples(m_colleagueHeard, colleagueMark), {}};
        if (otherEar) {
            heard.other = otherEar->heardSince(otherMark);
        } else if (!otherFile.isEmpty()) {
            heard.other = readRawSamples(otherFile, otherMark);
        }
        return heard;
    }

    // The agent's one press of the transfer: the customer's call takes the consultation's place at the colleague's
    // phone, the agent hears it went through, and the customer starts talking. The line taken over, empty when any
    // of that did not come.
    QString transferToColleague(int customer, int consultation, const QString &consulted, const QString &otherLine)
    {
        if (m_agent->call(QStringLiteral("attended"), {QString::number(customer), QString::number(consultation)})
            != 0) {
            return QString();
        }
        QString taken;
        const bool tookOver = QTest::qWaitFor(
            [&] { return !(taken = takenLine(consulted, otherLine)).isEmpty() && !lineState(consulted); }, 15000);
        if (!tookOver) {
            qWarning().noquote() << describe(m_engine->calls());
            return QString();
        }
        const bool transferred
            = QTest::qWaitFor([&] { return transferOutcome(m_agent->events(), customer) == kTransferred; }, 15000);
        return transferred && customerSpeaks() ? taken : QString();
    }

    // Every list the engine publishes from now on, the way the window, the history and the supervision feed get them.
    std::shared_ptr<QList<QList<ActiveCall>>> recordLists(QMetaObject::Connection *recording = nullptr)
    {
        auto published = std::make_shared<QList<QList<ActiveCall>>>();
        const QMetaObject::Connection connection = connect(m_engine.get(), &TelephonyEngine::callsChanged, this,
            [published](const QList<ActiveCall> &lines) { published->append(lines); });
        if (recording) {
            *recording = connection;
        }
        return published;
    }

    std::optional<CallState> lineState(const QString &id) const
    {
        for (const ActiveCall &line : m_engine->calls()) {
            if (line.id == id) {
                return line.state;
            }
        }
        return std::nullopt;
    }

    // The states a line shows in each published list that holds it, in order.
    static QStringList statesOf(const QList<QList<ActiveCall>> &published, const QString &id)
    {
        QStringList states;
        for (const QList<ActiveCall> &lines : published) {
            for (const ActiveCall &line : lines) {
                if (line.id == id) {
                    states.append(toText(line.state));
                }
            }
        }
        return states;
    }

    // The colleague's line that is neither of the two given; empty when there is none.
    QString takenLine(const QString &consulted, const QString &otherLine) const
    {
        for (const ActiveCall &line : m_engine->calls()) {
            if (line.id != consulted && line.id != otherLine) {
                return line.id;
            }
        }
        return QString();
    }

    // The customer starts talking to the colleague's media port, as the colleague's answer to its INVITE gives it.
    bool customerSpeaks()
    {
        static const QRegularExpression answer(QStringLiteral("SIP/2\\.0 200 [\\s\\S]*?m=audio (\\d+)"));
        QRegularExpressionMatch match;
        if (!QTest::qWaitFor(
                [&] {
                    match = answer.match(m_customer.messages().section(QStringLiteral("Replaces:"), 1));
                    return match.hasMatch();
                },
                10000)) {
            return false;
        }
        m_ear->speakTo(quint16(match.captured(1).toUInt()));
        return true;
    }

    // Whether the customer heard at least a second of the tone since the time given, most of it the tone.
    bool earHears(qint64 sinceMs, int hz) const
    {
        const QVector<qint16> samples = m_ear->heardSince(sinceMs);
        return samples.size() >= 8000 && windowsWithTone(samples, hz) > 0.6;
    }

    std::unique_ptr<CustomerEar> m_ear = std::make_unique<CustomerEar>();
    std::unique_ptr<SipTestbed> m_bed;

    std::shared_ptr<PjsipTelephonyEngine> m_engine;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<PjwPeer> m_agent;
    SippPeer m_customer;
    QString m_colleagueHeard;
    QString m_agentHeard;
};

int main(int argc, char *argv[])
{
    // The agent's library runs in this program started again as a peer.
    if (const int peer = PjwPeer::runIfPeer(argc, argv); peer >= 0) {
        return peer;
    }
    QCoreApplication app(argc, argv);
    TestNativeTakeoverCalls test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_native_takeover_calls.moc"
