#include <QJsonObject>
#include <QTest>

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "features/call/call_bar.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"
#include "shared/snack_bar.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/peer_process.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/sipp_peer.h"
#include "support/sip/tone_analysis.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <memory>

using namespace tervanis;
using namespace tervanis::test;

namespace {

constexpr int kOurTone = 440;
constexpr int kBobTone = 1000;
constexpr int kCarolTone = 2000;
// An SDES key of 30 bytes (master key and salt), as a far end would answer with.
const QString kFarKey = QStringLiteral("WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz");

struct Outcome
{
    bool done = false;
    std::exception_ptr error;
};

QCoro::Task<> collect(QCoro::Task<> task, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Runs an operation to its end; the code of the AppFailure it threw, "done" when it succeeded.
QString outcomeOf(QCoro::Task<> task)
{
    auto outcome = std::make_shared<Outcome>();
    auto runner = collect(std::move(task), outcome);
    if (!QTest::qWaitFor([&outcome] { return outcome->done; }, 20000)) {
        return QStringLiteral("unfinished");
    }
    if (!outcome->error) {
        return QStringLiteral("done");
    }
    try {
        std::rethrow_exception(outcome->error);
    } catch (const AppFailure &failure) {
        return failure.message().value_or(QStringLiteral("AppFailure"));
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    }
}

qint16 ulawToLinear(quint8 value)
{
    value = ~value;
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 0x07;
    const int mantissa = value & 0x0f;
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return qint16(sign ? -magnitude : magnitude);
}

} // namespace

// The call lines of the native library through the controller and the call bar, against kamailio, baresip and SIPp:
// refused actions say so, a second answer keeps the first party apart, refusals carry their reason, and the voice is
// encrypted where the far end takes SRTP.
class TestNativeCallLines : public QObject
{
    Q_OBJECT

    std::unique_ptr<SipTestbed> m_bed;
    std::shared_ptr<PjsipTelephonyEngine> m_engine;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<BaresipPeer> m_bob;
    std::unique_ptr<BaresipPeer> m_carol;
    QString m_heard;

    CallController &controller() { return m_container->notifier(callControllerProvider); }

    std::optional<ActiveCall> line(const QString &id) const
    {
        for (const ActiveCall &each : m_engine->calls()) {
            if (each.id == id) {
                return each;
            }
        }
        return std::nullopt;
    }
    std::optional<CallState> stateOf(const QString &id) const
    {
        const std::optional<ActiveCall> found = line(id);
        return found ? std::optional(found->state) : std::nullopt;
    }

    bool startEngine()
    {
        m_bed = std::make_unique<SipTestbed>();
        QString error;
        if (!m_bed->startRegistrar(&error)) {
            qWarning().noquote() << error;
            return false;
        }
        m_heard = m_bed->path() + QStringLiteral("/heard.raw");
        qputenv("PJW_CA_FILE", m_bed->caFile().toUtf8());
        qputenv("PJW_AUDIO_SOURCE", QByteArray("tone:") + QByteArray::number(kOurTone));
        qputenv("PJW_AUDIO_SINK", "file:" + m_heard.toUtf8());
        m_engine = std::make_shared<PjsipTelephonyEngine>();
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine))});
        controller();
        outcomeOf(m_engine->registerAccount(SipCredentials {QStringLiteral("alice"),
            SipTestbed::password(QStringLiteral("alice")), m_bed->domain(), std::nullopt, QString()}));
        return m_engine->isReady()
            && QTest::qWaitFor(
                [this] { return m_engine->registrationState() == RegistrationState::registered; }, 15000);
    }

    std::unique_ptr<BaresipPeer> farEnd(
        const QString &user, int tone, bool autoAnswer = true, const QString &encryption = QString())
    {
        QString error;
        auto peer = m_bed->startFarEnd(user, tone, autoAnswer, &error, encryption);
        if (!peer) {
            qWarning().noquote() << error;
        }
        return peer;
    }

    QString address(const QString &user) const { return user + QLatin1Char('@') + m_bed->domain(); }
    QString aliceUri() const { return QStringLiteral("sip:alice@127.0.0.1:%1").arg(m_bed->kamailio().udpPort()); }

    // Dials through the controller and waits until both ends have the call up; the line id, empty when it did not.
    QString establish(const QString &target, BaresipPeer *peer)
    {
        const int before = peer->eventCount(QStringLiteral("CALL_ESTABLISHED"));
        if (outcomeOf(controller().dialNumber(target)) != u"done") {
            return {};
        }
        const QString id = m_engine->calls().last().id;
        if (!QTest::qWaitFor([&] { return stateOf(id) == CallState::confirmed; }, 10000)
            || !peer->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000, before + 1)) {
            return {};
        }
        return id;
    }

    double heardSeconds() const { return QFileInfo(m_heard).size() / 2.0 / 8000.0; }

    QVector<qint16> recordingOf(BaresipPeer *peer)
    {
        QVector<qint16> samples;
        QTest::qWaitFor(
            [&] {
                samples = readWavSamples(peer->latestRecording());
                return !samples.isEmpty();
            },
            5000);
        return samples;
    }

private Q_SLOTS:
    void initTestCase() { AppLocalizations::setLocale(QLocale(QStringLiteral("es"))); }

    void cleanup()
    {
        if (m_container) {
            m_container->dispose();
            m_container.reset();
        }
        if (m_engine) {
            outcomeOf(m_engine->dispose());
        }
        if (QTest::currentTestFailed()) {
            for (BaresipPeer *peer : {m_bob.get(), m_carol.get()}) {
                if (peer) {
                    qWarning().noquote() << "far end log:\n" << peer->log().right(4000);
                }
            }
        }
        m_engine.reset();
        m_bob.reset();
        m_carol.reset();
        m_bed.reset();
    }

    // Actions the library refuses fail with their reason and leave the lines as they were.
    void refusedActionsAreReported()
    {
        QVERIFY(startEngine());
        m_bob = farEnd(QStringLiteral("bob"), kBobTone, false); // rings until told otherwise
        QVERIFY(m_bob);
        QCOMPARE(outcomeOf(controller().dialNumber(address(QStringLiteral("bob")))), QStringLiteral("done"));
        const QString ringing = m_engine->calls().last().id;
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_INCOMING"), 10000));

        // Nothing can be transferred, keyed or merged on a call nobody answered yet.
        QCOMPARE(
            outcomeOf(controller().transfer(address(QStringLiteral("carol")))), QStringLiteral("transfer_refused"));
        QCOMPARE(outcomeOf(controller().sendDtmf(QStringLiteral("5"))), QStringLiteral("dtmf_refused"));
        QCOMPARE(outcomeOf(m_engine->mergeCalls(ringing, QStringLiteral("99"))), QStringLiteral("merge_refused"));
        QVERIFY(stateOf(ringing) != CallState::confirmed);
        QCOMPARE(m_bob->eventCount(QStringLiteral("CALL_ESTABLISHED")), 0);

        m_bob->command(QStringLiteral("accept"));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(ringing), std::optional(CallState::confirmed), 10000);
        // A target the library cannot make a SIP address of: the caller stays on the line.
        QCOMPARE(outcomeOf(controller().transfer(QStringLiteral("cola ventas<>"))), QStringLiteral("transfer_refused"));
        QCOMPARE(stateOf(ringing), std::optional(CallState::confirmed));
        QCOMPARE(outcomeOf(controller().sendDtmf(QStringLiteral("5"))), QStringLiteral("done"));
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_DTMF_START"), 10000));

        // A target nobody answers for (a queue's name): bob takes the REFER (the transfer is under way), fails to
        // reach it and stays with us.
        QCOMPARE(outcomeOf(controller().transfer(m_bed->udpUri(QStringLiteral("ventas")))), QStringLiteral("done"));
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(transferProgressProvider)
                && m_container->read(transferProgressProvider)->outcome == TransferOutcome::failed,
            10000);
        // bob's attempt is over once its call to the queue has closed; then a key we press still reaches it on our
        // call, which a hang-up would have ended.
        const auto bobClosedCallWith = [this](const QString &peer) {
            for (const QJsonObject &event : m_bob->events()) {
                if (event.value(QStringLiteral("type")).toString() == u"CALL_CLOSED"
                    && event.value(QStringLiteral("peeruri")).toString().startsWith(peer)) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bobClosedCallWith(QStringLiteral("sip:ventas@")), 10000);
        QCOMPARE(outcomeOf(controller().sendDtmf(QStringLiteral("7"))), QStringLiteral("done"));
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_DTMF_START"), 10000, 2));
        QVERIFY(!bobClosedCallWith(QStringLiteral("sip:alice@")));
        QCOMPARE(stateOf(ringing), std::optional(CallState::confirmed));

        // The failed transfer does not block the next one, and bob is still there to be handed over.
        m_carol = farEnd(QStringLiteral("carol"), kCarolTone);
        QVERIFY(m_carol);
        QCOMPARE(outcomeOf(controller().transfer(m_bed->udpUri(QStringLiteral("carol")))), QStringLiteral("done"));
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 15000));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 10000);
        m_carol->command(QStringLiteral("hangup"));
    }

    // Answering a second call first holds the first one, which hears nothing of the new conversation.
    void aSecondAnswerHoldsTheFirstParty()
    {
        QVERIFY(startEngine());
        m_bob = farEnd(QStringLiteral("bob"), kBobTone);
        m_carol = farEnd(QStringLiteral("carol"), kCarolTone);
        QVERIFY(m_bob && m_carol);
        const QString bobLine = establish(address(QStringLiteral("bob")), m_bob.get());
        QVERIFY(!bobLine.isEmpty());
        QElapsedTimer sinceBob;
        sinceBob.start();
        QTRY_VERIFY_WITH_TIMEOUT(heardSeconds() >= 2.0, 10000);

        // Every list the engine publishes from now on: when carol's line is answered, bob's must already be held.
        QList<QList<ActiveCall>> lists;
        connect(m_engine.get(), &TelephonyEngine::callsChanged, this,
            [&lists](const QList<ActiveCall> &calls) { lists.append(calls); });
        m_carol->command(QStringLiteral("dial"), aliceUri());
        QTRY_VERIFY_WITH_TIMEOUT(m_container->read(callControllerProvider)
                && m_container->read(callControllerProvider)->state == CallState::incoming,
            10000);
        const QString carolLine = m_container->read(callControllerProvider)->id;
        const double heldAt = sinceBob.elapsed() / 1000.0;
        QCOMPARE(outcomeOf(controller().accept()), QStringLiteral("done"));
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 10000));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(carolLine), std::optional(CallState::confirmed), 10000);
        QCOMPARE(stateOf(bobLine), std::optional(CallState::held));
        QVERIFY(m_bob->log().contains(QStringLiteral("a=sendonly")));
        bool sawCarolAnswered = false;
        for (const QList<ActiveCall> &calls : std::as_const(lists)) {
            bool carolAnswering = false;
            std::optional<CallState> bob;
            for (const ActiveCall &each : calls) {
                carolAnswering = carolAnswering || (each.id == carolLine && each.state == CallState::confirmed);
                if (each.id == bobLine) {
                    bob = each.state;
                }
            }
            if (carolAnswering) {
                sawCarolAnswered = true;
                QCOMPARE(bob, std::optional(CallState::held));
            }
        }
        QVERIFY(sawCarolAnswered);

        // Three seconds of talk with carol, then both lines end.
        QTest::qWait(3000);
        const double endedAt = sinceBob.elapsed() / 1000.0;
        QCOMPARE(outcomeOf(controller().hangupAll()), QStringLiteral("done"));
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 10000));
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 10000));

        const QVector<qint16> bobHeard = recordingOf(m_bob.get());
        QVERIFY(!bobHeard.isEmpty());
        QVERIFY2(toneShare(sliceSeconds(bobHeard, 0.5, heldAt - 0.5), kOurTone) > 0.5, "bob did not hear us at first");
        // From the hold on, bob hears silence (or, as baresip records a held call, nothing at all).
        const QVector<qint16> whileHeld = sliceSeconds(bobHeard, heldAt + 0.7, endedAt);
        const bool silent = rmsLevel(whileHeld) < 50;
        QVERIFY2(silent || toneShare(whileHeld, kOurTone) < 0.1, "bob still hears the agent");
        QVERIFY2(silent || toneShare(whileHeld, kCarolTone) < 0.1, "bob hears carol");
        const QVector<qint16> carolHeard = sliceSeconds(recordingOf(m_carol.get()), 0.5, 2.5);
        QVERIFY2(toneShare(carolHeard, kOurTone) > 0.5, "carol does not hear us");
        QVERIFY2(toneShare(carolHeard, kBobTone) < 0.05, "carol hears bob");
    }

    // A consultation to a queue's name cannot be dialled: the first party is resumed at once, not left on hold.
    void aConsultationThatCannotStartResumesTheFirstParty()
    {
        QVERIFY(startEngine());
        m_bob = farEnd(QStringLiteral("bob"), kBobTone);
        QVERIFY(m_bob);
        const QString bobLine = establish(address(QStringLiteral("bob")), m_bob.get());
        QVERIFY(!bobLine.isEmpty());
        QCOMPARE(outcomeOf(controller().startConsult(QStringLiteral("Ventas"))), QStringLiteral("invalid_number"));
        QCOMPARE(m_engine->calls().size(), 1);
        QCOMPARE(stateOf(bobLine), std::optional(CallState::confirmed));
        // Held, then resumed: bob's last description is sendrecv again.
        QTRY_COMPARE_WITH_TIMEOUT(m_bob->eventCount(QStringLiteral("CALL_REMOTE_SDP")), 3, 5000);
        const QString log = m_bob->log();
        QVERIFY(log.lastIndexOf(QStringLiteral("a=sendrecv")) > log.lastIndexOf(QStringLiteral("a=sendonly")));
    }

    // A call the far end refuses ends with the reason, and the call bar says it in the dial error's words.
    void aRefusedCallSaysWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::newRow("busy") << 486 << "Busy Here"
                              << "No se pudo iniciar la llamada: El destino está ocupado.";
        QTest::newRow("declined") << 603 << "Decline"
                                  << "No se pudo iniciar la llamada: El destino rechazó la llamada.";
        QTest::newRow("not found") << 404 << "Not Found"
                                   << "No se pudo iniciar la llamada: Ese destino no es un número marcable.";
        QTest::newRow("no answer") << 480 << "Temporarily Unavailable"
                                   << "No se pudo iniciar la llamada: El destino no contestó.";
    }
    void aRefusedCallSaysWhy()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        QVERIFY(startEngine());
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->addStretch(1);
        column->addWidget(new CallBar(m_container.get(), &window));
        window.resize(1000, 400);
        window.show();

        SippPeer sipp;
        QString error;
        QVERIFY2(sipp.start(m_bed->path(), QStringLiteral("uas_refuse_call.xml"), m_bed->sippPort(), QString(),
                     {{QStringLiteral("STATUS"), QString::number(status)}, {QStringLiteral("REASON"), reason}}, &error),
            qPrintable(error));
        QVERIFY2(sipp.waitUntilListening(m_bed->sippPort()), qPrintable(sipp.log()));
        QSignalSpy ended(m_engine.get(), &TelephonyEngine::lineEnded);
        QCOMPARE(outcomeOf(controller().dialNumber(address(QStringLiteral("sipp")))), QStringLiteral("done"));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
        QCOMPARE(ended.at(0).at(1).toInt(), status);
        const auto shown = [&window] {
            for (SnackBar *bar : window.findChildren<SnackBar *>()) {
                if (bar->isVisible()) {
                    return bar->text();
                }
            }
            return QString();
        };
        QTRY_COMPARE(shown(), message);
        QTRY_VERIFY(!m_container->read(callRefusalProvider));
        // The wrap-up still follows the call, as for any other ended call.
        QCOMPARE(m_container->read(pendingWrapUpProvider), std::optional(QStringLiteral("sipp@") + m_bed->domain()));
        QCOMPARE(sipp.waitForExit(10000), 0);
    }

    // Our offer carries SDES keys: a far end that answers with keys gets SRTP and nothing readable goes over the
    // wire; one that answers without them gets the call in plain RTP, and the line says which.
    void theVoiceOnTheWireIsEncryptedWhenTheFarEndTakesKeys_data()
    {
        QTest::addColumn<bool>("keys");
        QTest::newRow("far end answers with keys") << true;
        QTest::newRow("far end without SRTP") << false;
    }
    void theVoiceOnTheWireIsEncryptedWhenTheFarEndTakesKeys()
    {
        QFETCH(bool, keys);
        QVERIFY(startEngine());
        QUdpSocket wire;
        QVERIFY(wire.bind(QHostAddress::LocalHost, 0));
        const QString attribute = keys ? QStringLiteral("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:") + kFarKey
                                       : QStringLiteral("a=ptime:20");
        SippPeer sipp;
        QString error;
        QVERIFY2(sipp.start(m_bed->path(), QStringLiteral("uas_media_sink.xml"), m_bed->sippPort(), QString(),
                     {{QStringLiteral("MEDIA_PORT"), QString::number(wire.localPort())},
                         {QStringLiteral("ATTRIBUTE"), attribute}},
                     &error),
            qPrintable(error));
        QVERIFY2(sipp.waitUntilListening(m_bed->sippPort()), qPrintable(sipp.log()));
        QCOMPARE(outcomeOf(controller().dialNumber(address(QStringLiteral("sipp")))), QStringLiteral("done"));
        const QString id = m_engine->calls().last().id;
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), std::optional(CallState::confirmed), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(line(id).value_or(ActiveCall {}).encrypted, keys, 5000);

        QVector<qint16> payload;
        QList<int> sizes;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                while (wire.hasPendingDatagrams()) {
                    const QByteArray packet = wire.receiveDatagram().data();
                    if (packet.size() <= 12) {
                        continue;
                    }
                    sizes.append(int(packet.size()));
                    // Whatever follows the fixed header is read as our G.711 voice would be.
                    for (qsizetype i = 12; i < packet.size(); ++i) {
                        payload.append(ulawToLinear(quint8(packet.at(i))));
                    }
                }
                return sizes.size() >= 75;
            }(),
            10000);
        QCOMPARE(outcomeOf(controller().hangup()), QStringLiteral("done"));
        QCOMPARE(sipp.waitForExit(10000), 0);
        // The offer carried our keys either way (TLS protects them).
        QVERIFY(sipp.messages().contains(QStringLiteral("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:")));
        const QVector<qint16> voice = sliceSeconds(payload, 0.5, 1.4);
        if (keys) {
            QVERIFY2(toneShare(voice, kOurTone) < 0.05, "the voice can be read on the wire");
            QCOMPARE(sizes.last(), 12 + 160 + 10); // the authentication tag follows the payload
        } else {
            QVERIFY2(toneShare(voice, kOurTone) > 0.5, "plain RTP should carry the tone as it is");
            QCOMPARE(sizes.last(), 12 + 160);
        }
    }

    // Against real far ends: SRTP both ways with one that takes keys, plain RTP with one that does not.
    void voiceBothWaysWithAndWithoutSrtp_data()
    {
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("far end with SRTP") << QStringLiteral("srtp") << true;
        QTest::newRow("far end without SRTP") << QString() << false;
    }
    void voiceBothWaysWithAndWithoutSrtp()
    {
        QFETCH(QString, encryption);
        QFETCH(bool, encrypted);
        QVERIFY(startEngine());
        m_bob = farEnd(QStringLiteral("bob"), kBobTone, true, encryption);
        QVERIFY(m_bob);
        const QString bobLine = establish(address(QStringLiteral("bob")), m_bob.get());
        QVERIFY(!bobLine.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(line(bobLine).value_or(ActiveCall {}).encrypted, encrypted, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(heardSeconds() >= 2.5, 15000);
        QVERIFY2(toneShare(sliceSeconds(readRawSamples(m_heard), 1.0, 2.5), kBobTone) > 0.5, "bob is not heard here");
        QCOMPARE(outcomeOf(controller().hangup()), QStringLiteral("done"));
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 10000));
        QVERIFY2(toneShare(sliceSeconds(recordingOf(m_bob.get()), 1.0, 2.0), kOurTone) > 0.5, "bob does not hear us");
    }
};

QTEST_MAIN(TestNativeCallLines)
#include "tst_native_call_lines.moc"
