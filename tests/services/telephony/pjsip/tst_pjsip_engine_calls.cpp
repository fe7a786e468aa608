/*
 * Drives the engine against SIP far ends started for each test. init() brings up a fresh registrar
 * and engine, a test registers alice and starts bob or carol as it needs them, and cleanup()
 * disposes of the engine while those peers still run. Engine operations are coroutines; run()
 * turns each into a blocking call that keeps the event loop turning, so a test reads as a plain
 * sequence. The end of an operation is not the end of its effect: a finished dial leaves the line
 * outgoing, and later states are polled for. Sound is checked by giving each party its own tone
 * and measuring that tone's share in a recording.
 */
#include "core/network/app_failure.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/sipp_peer.h"
#include "support/sip/tone_analysis.h"

#include <QSignalSpy>
#include <QTest>
#include <QVector>

#include <memory>

using namespace tervanis;
using namespace tervanis::test;

// Lets a QVariant carry the state, as the data column and value<RegistrationState>() on the spies
// need. The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(tervanis::RegistrationState)

namespace {

// The three frequencies differ so that a recording shows which party is being heard.
constexpr int kOurTone = 440;
constexpr int kBobTone = 1000;
constexpr int kCarolTone = 2000;

// Awaits the task and records how it ended: first says that it has finished, second holds the
// exception, or null when there was none. The task is taken by value so that it lives in this
// coroutine's frame while it is suspended.
QCoro::Task<> collect(QCoro::Task<> task, std::shared_ptr<std::pair<bool, std::exception_ptr>> outcome)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->second = std::current_exception();
    }
    // Set last and on both paths, because run() stops waiting on this flag and then looks at the
    // exception.
    outcome->first = true;
}

// Runs an engine operation to its end and rethrows what it threw.
void run(QCoro::Task<> task)
{
    // Shared with collect(), whose frame keeps its own reference, so the outcome does not depend
    // on this stack frame when the wait below gives up.
    auto outcome = std::make_shared<std::pair<bool, std::exception_ptr>>();
    auto runner = collect(std::move(task), outcome);
    // qWaitFor() processes events between its checks, so engine work that depends on this thread's
    // event loop can go on while the caller waits.
    if (!QTest::qWaitFor([&outcome] { return outcome->first; }, 15000)) {
        throw std::runtime_error("operation did not finish");
    }
    if (outcome->second) {
        std::rethrow_exception(outcome->second);
    }
}

} // namespace

// The native engine through its public interface against kamailio (TLS registrar) and baresip far ends: the
// library's events become lines and registration states, and the operations reach the far end.
class TestPjsipEngineCalls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariants, so both argument types are registered
        // before the first spy is made.
        qRegisterMetaType<tervanis::RegistrationState>();
        qRegisterMetaType<QList<tervanis::ActiveCall>>();
    }

    void init()
    {
        // The registrar comes first because the CA file and the directory used below are taken
        // from the running testbed. The environment is complete before the engine is constructed,
        // so the values are in place whenever the library reads them.
        m_bed = std::make_unique<SipTestbed>();
        QString error;
        QVERIFY2(m_bed->startRegistrar(&error), qPrintable(error));
        m_heard = m_bed->path() + QStringLiteral("/heard.raw");
        qputenv("PJW_CA_FILE", m_bed->caFile().toUtf8());
        // A generated tone replaces the microphone and a file replaces the loudspeaker, so what
        // the engine hears can be measured afterwards through m_heard.
        qputenv("PJW_AUDIO_SOURCE", QByteArray("tone:") + QByteArray::number(kOurTone));
        qputenv("PJW_AUDIO_SINK", "file:" + m_heard.toUtf8());
        m_engine = std::make_unique<PjsipTelephonyEngine>();
        QVERIFY(m_engine->isReady());
    }

    void cleanup()
    {
        // The engine is already null after disposeEndsLiveCalls(), which resets it itself.
        // Otherwise it is disposed of first, while the registrar and the far ends are still there
        // to take part in ending calls.
        if (m_engine) {
            run(m_engine->dispose());
        }
        // Has to come before the resets below, since the logs are read from the peer objects. Only
        // the last 4000 characters of each are printed.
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

    // registration() runs once for each row, with its own init() and cleanup(), so the second row
    // does not start from the state the first one left.
    void registration_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<RegistrationState>("outcome");
        QTest::newRow("right password") << QStringLiteral("alicepw") << RegistrationState::registered;
        QTest::newRow("wrong password") << QStringLiteral("not-it") << RegistrationState::failed;
    }

    void registration()
    {
        QFETCH(QString, password);
        QFETCH(RegistrationState, outcome);
        QSignalSpy states(m_engine.get(), &TelephonyEngine::registrationStateChanged);
        QTRY_COMPARE(states.size(), 1); // the current state for the new listener
        QCOMPARE(states.takeFirst().at(0).value<RegistrationState>(), RegistrationState::unregistered);

        run(m_engine->registerAccount(credentials(password)));
        // takeFirst() emptied the spy, so index 0 is now the first change caused by
        // registerAccount().
        QCOMPARE(states.at(0).at(0).value<RegistrationState>(), RegistrationState::registering);
        // registerAccount() may finish before the registrar's verdict is known, so the outcome is
        // polled for. A wrong password shows up as a state and not as an exception, which run()
        // would have rethrown.
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->registrationState(), outcome, 15000);
        QCOMPARE(states.last().at(0).value<RegistrationState>(), outcome);
        QVERIFY(!m_bed->kamailio().log().contains(password));

        // A listener that comes now learns the outcome at once.
        QSignalSpy late(m_engine.get(), &TelephonyEngine::registrationStateChanged);
        // The current state reaches a new listener through the event loop and not inside the
        // connect, hence the retrying compare.
        QTRY_COMPARE(late.size(), 1);
        QCOMPARE(late.at(0).at(0).value<RegistrationState>(), outcome);
    }

    void reregisterFollowsTheRegistrar()
    {
        QVERIFY(registerAlice());
        QSignalSpy states(m_engine.get(), &TelephonyEngine::registrationStateChanged);
        QTRY_COMPARE(states.size(), 1);
        m_bed->stopRegistrar();
        // With the registrar gone the operation itself still has to finish without an exception;
        // the failure arrives later as a state. The first list entry was awaited above, so
        // states.last() cannot be that initial report.
        run(m_engine->reregister());
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->registrationState(), RegistrationState::failed, 15000);
        QCOMPARE(states.last().at(0).value<RegistrationState>(), RegistrationState::failed);

        QString error;
        QVERIFY2(m_bed->restartRegistrar(&error), qPrintable(error));
        run(m_engine->reregister());
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->registrationState(), RegistrationState::registered, 15000);
        QCOMPARE(states.last().at(0).value<RegistrationState>(), RegistrationState::registered);
    }

    void holdRefusedByThePeerLeavesTheLineConfirmed()
    {
        QVERIFY(registerAlice());
        SippPeer sipp;
        QString error;
        QVERIFY2(sipp.start(m_bed->path(), QStringLiteral("uas_refuse_hold.xml"), m_bed->sippPort(), QString(), {},
                     &error),
            qPrintable(error));
        // Dialling before SIPp has opened its port could lose the first request, so the test waits
        // for the listener.
        QVERIFY2(sipp.waitUntilListening(m_bed->sippPort()), qPrintable(sipp.log()));
        run(m_engine->dial(QStringLiteral("sipp@") + m_bed->domain()));
        const QString id = m_engine->calls().at(0).id;
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), std::optional(CallState::confirmed), 10000);

        QSignalSpy lists(m_engine.get(), &TelephonyEngine::callsChanged);
        QTRY_COMPARE(lists.size(), 1); // the current list for the new listener
        // Emptied so that whatever the spy holds afterwards was caused by setHold().
        lists.clear();
        run(m_engine->setHold(id, true));
        QCOMPARE(stateOf(id), std::optional(CallState::confirmed));
        QCOMPARE(lists.size(), 0); // nothing changed, nothing published
        // Shows that the refusal really took place. Without this check the test would also pass if
        // the engine had never asked the peer for a hold.
        QVERIFY(sipp.messages().contains(QStringLiteral("488 Not Acceptable Here")));
        run(m_engine->hangup(id));
        // SIPp exits with 0 when its calls succeeded, so this also covers the hangup that ends the
        // scenario.
        QCOMPARE(sipp.waitForExit(20000), 0);
    }

    void outboundCallWithHoldMuteAndDtmf()
    {
        QVERIFY(registerAlice());
        m_bob = startFarEnd(QStringLiteral("bob"), kBobTone);
        QVERIFY(m_bob);
        QSignalSpy lists(m_engine.get(), &TelephonyEngine::callsChanged);

        run(m_engine->dial(bobAddress()));
        QCOMPARE(m_engine->calls().size(), 1);
        const ActiveCall dialled = m_engine->calls().at(0);
        // The line must exist, as outgoing, by the time dial() finishes; that is why its id can be
        // read without waiting.
        QCOMPARE(dialled.state, CallState::outgoing);
        QCOMPARE(dialled.direction, CallDirection::outbound);
        QCOMPARE(dialled.remoteNumber, bobAddress());
        const QString id = dialled.id;
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), std::optional(CallState::confirmed), 10000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
        // Waits until the sink file holds 2.5 seconds, which is 40000 bytes, so that the slice
        // from 1.0 to 2.5 seconds exists in full. The first second is left out because it may
        // precede steady sound.
        QTRY_VERIFY_WITH_TIMEOUT(heardSeconds() >= 2.5, 15000);
        QVERIFY2(toneShare(sliceSeconds(readRawSamples(m_heard), 1.0, 2.5), kBobTone) > 0.5,
            "the far end's tone is not heard here");

        run(m_engine->setHold(id, true));
        // Compared without retrying: the new state must be in place when setHold() finishes.
        QCOMPARE(stateOf(id), std::optional(CallState::held));
        QTRY_VERIFY_WITH_TIMEOUT(m_bob->log().contains(QStringLiteral("a=sendonly")), 5000);
        // The far end reports one remote session description for the call itself and one for each
        // renegotiation: 2 after the hold, 3 after the resume.
        QTRY_COMPARE_WITH_TIMEOUT(m_bob->eventCount(QStringLiteral("CALL_REMOTE_SDP")), 2, 5000);
        run(m_engine->setHold(id, false));
        QCOMPARE(stateOf(id), std::optional(CallState::confirmed));
        QTRY_COMPARE_WITH_TIMEOUT(m_bob->eventCount(QStringLiteral("CALL_REMOTE_SDP")), 3, 5000);
        const QString log = m_bob->log();
        // An earlier description may already contain sendrecv, so its mere presence proves
        // nothing. The last one has to come after the last sendonly, which makes the resume the
        // latest direction.
        QVERIFY(log.lastIndexOf(QStringLiteral("a=sendrecv")) > log.lastIndexOf(QStringLiteral("a=sendonly")));

        run(m_engine->setMuted(id, true));
        QVERIFY(m_engine->calls().at(0).muted);
        run(m_engine->setMuted(id, false));
        QVERIFY(!m_engine->calls().at(0).muted);

        run(m_engine->sendDtmf(id, QStringLiteral("19#")));
        // Waits for three events, one for each digit, before comparing, so that the list is
        // complete and its order can be checked.
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_DTMF_START"), 10000, 3));
        QCOMPARE(m_bob->eventParams(QStringLiteral("CALL_DTMF_START")),
            (QStringList {QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("#")}));

        run(m_engine->hangup(id));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 5000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        // The published list has to agree with calls(): the last one sent to listeners is empty
        // too.
        QVERIFY(lists.last().at(0).value<QList<ActiveCall>>().isEmpty());
        // Read only after the far end has closed the call. The slice again skips the first second.
        const QVector<qint16> bobHeard = readWavSamples(m_bob->latestRecording());
        QVERIFY2(toneShare(sliceSeconds(bobHeard, 1.0, 2.0), kOurTone) > 0.5, "our tone is not heard by the far end");
    }

    void inboundCallAnsweredThenEndedByTheFarEnd()
    {
        QVERIFY(registerAlice());
        m_bob = startFarEnd(QStringLiteral("bob"), kBobTone);
        QVERIFY(m_bob);
        // The far end calls through the registrar, which can find the engine only because alice
        // registered first.
        m_bob->command(QStringLiteral("dial"), aliceUri());
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->calls().size(), 1, 10000);
        const ActiveCall ringing = m_engine->calls().at(0);
        QCOMPARE(ringing.state, CallState::incoming);
        QCOMPARE(ringing.direction, CallDirection::inbound);
        // An inbound line shows just the caller's user part, while an outbound line keeps the
        // whole address that was dialled.
        QCOMPARE(ringing.remoteNumber, QStringLiteral("bob"));

        run(m_engine->answer(ringing.id));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(ringing.id), std::optional(CallState::confirmed), 10000);
        QCOMPARE(m_engine->calls().at(0).direction, CallDirection::inbound);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));

        m_bob->command(QStringLiteral("hangup"));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 5000);
    }

    void inboundCallRejected()
    {
        QVERIFY(registerAlice());
        m_bob = startFarEnd(QStringLiteral("bob"), kBobTone);
        QVERIFY(m_bob);
        m_bob->command(QStringLiteral("dial"), aliceUri());
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->calls().size(), 1, 10000);
        // hangup() on a line that is still incoming declines it.
        run(m_engine->hangup(m_engine->calls().at(0).id));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 5000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        // Checked after CALL_CLOSED, when the call is over, so a zero means that it was never
        // answered, not even briefly.
        QCOMPARE(m_bob->eventCount(QStringLiteral("CALL_ESTABLISHED")), 0);
    }

    void blindTransferHandsTheFarEndOver()
    {
        QVERIFY(registerAlice());
        m_bob = startFarEnd(QStringLiteral("bob"), kBobTone);
        m_carol = startFarEnd(QStringLiteral("carol"), kCarolTone);
        QVERIFY(m_bob && m_carol);
        run(m_engine->dial(bobAddress()));
        const QString id = m_engine->calls().at(0).id;
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), std::optional(CallState::confirmed), 10000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));

        run(m_engine->blindTransfer(id, m_bed->udpUri(QStringLiteral("carol"))));
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 15000));
        // The line has to disappear by itself: the test never calls hangup() on it. Carol's call
        // goes on without us and is ended from her side.
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 10000);
        m_carol->command(QStringLiteral("hangup"));
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
    }

    // The far end takes the REFER but cannot reach the target: the line is transferring until it says so, then the
    // transfer has failed and the call is ours as before.
    void blindTransferToAnUnreachableTargetFailsAndKeepsTheCall()
    {
        QVERIFY(registerAlice());
        m_bob = startFarEnd(QStringLiteral("bob"), kBobTone);
        QVERIFY(m_bob);
        run(m_engine->dial(bobAddress()));
        const QString id = m_engine->calls().at(0).id;
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), std::optional(CallState::confirmed), 10000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));

        QList<TransferOutcome> outcomes;
        QList<CallState> states;
        connect(
            m_engine.get(), &TelephonyEngine::transferEnded, this, [&](const QString &lineId, TransferOutcome outcome) {
                if (lineId == id) {
                    outcomes.append(outcome);
                }
            });
        connect(m_engine.get(), &TelephonyEngine::callsChanged, this, [&](const QList<ActiveCall> &calls) {
            // Keeps a state only when it differs from the one before, since a list can be
            // published again without a change of state. Confirmed, transferring, transferring,
            // confirmed is stored as confirmed, transferring, confirmed. Empty lists carry no
            // state and are skipped.
            if (!calls.isEmpty() && (states.isEmpty() || states.last() != calls.at(0).state)) {
                states.append(calls.at(0).state);
            }
        });
        run(m_engine->blindTransfer(id, m_bed->udpUri(QStringLiteral("nobody"))));
        QTRY_COMPARE_WITH_TIMEOUT(outcomes, QList<TransferOutcome> {TransferOutcome::failed}, 10000);
        // Shows that bob accepted the transfer and tried the target, so the failure comes from the
        // target and not from a refused request.
        QVERIFY2(m_bob->log().contains(QStringLiteral("404 Not Found")), qPrintable(m_bob->log().right(3000)));
        QCOMPARE(stateOf(id), std::optional(CallState::confirmed));
        // (The list before the transfer may come first: a listener that connects is given the current lines.)
        QVERIFY(states.contains(CallState::transferring));
        // From the first transferring onwards exactly two states may follow each other, so a line
        // that flickers or passes through another state fails here.
        QCOMPARE(states.mid(states.indexOf(CallState::transferring)),
            (QList<CallState> {CallState::transferring, CallState::confirmed}));
        // bob's only closed call is the one to the target; ours goes on until we hang up.
        for (const QJsonObject &event : m_bob->events()) {
            if (event.value(QStringLiteral("type")).toString() == QLatin1String("CALL_CLOSED")) {
                QVERIFY2(event.value(QStringLiteral("peeruri")).toString().contains(QStringLiteral("nobody")),
                    qPrintable(event.value(QStringLiteral("peeruri")).toString()));
            }
        }
        run(m_engine->hangup(id));
        // Waits for the second event: the first was bob's failed call to the target, the second is
        // ours.
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, 2));
    }

    void conferenceJoinsTwoLines()
    {
        QVERIFY(registerAlice());
        m_bob = startFarEnd(QStringLiteral("bob"), kBobTone);
        m_carol = startFarEnd(QStringLiteral("carol"), kCarolTone);
        QVERIFY(m_bob && m_carol);
        const QString bobLine = establish(bobAddress(), m_bob.get());
        const QString carolLine = establish(QStringLiteral("carol@") + m_bed->domain(), m_carol.get());
        QVERIFY(!bobLine.isEmpty() && !carolLine.isEmpty());
        run(m_engine->setHold(bobLine, true)); // as it is while the agent talks to carol
        QCOMPARE(stateOf(bobLine), std::optional(CallState::held));

        run(m_engine->mergeCalls(bobLine, carolLine));
        // Merging also has to take bob's line off hold, so both lines end up confirmed.
        QCOMPARE(stateOf(bobLine), std::optional(CallState::confirmed));
        QCOMPARE(stateOf(carolLine), std::optional(CallState::confirmed));
        // At least three more seconds are recorded before the hangup, so the last two seconds of
        // carol's recording fall after the merge.
        const double mergedAt = heardSeconds();
        QTRY_VERIFY_WITH_TIMEOUT(heardSeconds() >= mergedAt + 3.0, 15000);
        run(m_engine->hangup(bobLine));
        run(m_engine->hangup(carolLine));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 5000);
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));

        // Carol's call was never re-negotiated, so her recording runs to the end: she hears bob after the merge.
        QVector<qint16> carolHeard;
        // The recording may not be readable as soon as the call closes. The condition stores the
        // samples as it polls, so the successful read is the one analysed.
        QVERIFY(QTest::qWaitFor(
            [&] {
                carolHeard = readWavSamples(m_carol->latestRecording());
                return !carolHeard.isEmpty();
            },
            5000));
        // At 8000 samples a second, 80000 samples make 10 seconds, and the slice runs from 8.0 to
        // 9.7. The last 0.3 seconds are left out because the call is ending there.
        const double length = carolHeard.size() / 8000.0;
        // Carol can receive our tone along with bob's, so his share is held to a lower bar than in
        // a call between two parties.
        QVERIFY2(
            toneShare(sliceSeconds(carolHeard, length - 2.0, length - 0.3), kBobTone) > 0.2, "carol does not hear bob");
    }

    void disposeEndsLiveCalls()
    {
        QVERIFY(registerAlice());
        m_bob = startFarEnd(QStringLiteral("bob"), kBobTone);
        QVERIFY(m_bob);
        run(m_engine->dial(bobAddress()));
        const QString id = m_engine->calls().at(0).id;
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), std::optional(CallState::confirmed), 10000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));

        QSignalSpy lists(m_engine.get(), &TelephonyEngine::callsChanged);
        QTRY_COMPARE(lists.size(), 1);
        // No hangup() comes before this: dispose() alone has to end the call at the far end.
        run(m_engine->dispose());
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        QCoreApplication::processEvents(); // the library's last events (already posted) are not read any more
        QCOMPARE(lists.size(), 1);
        // Keeps cleanup() from disposing of the engine a second time.
        m_engine.reset();
    }

private:
    SipCredentials credentials(const QString &password) const
    {
        return SipCredentials {QStringLiteral("alice"), password, m_bed->domain(), std::nullopt, QString()};
    }

    // Returns false when the registration is not up within 15 seconds; an exception from the
    // operation itself passes through to the test.
    bool registerAlice()
    {
        run(m_engine->registerAccount(credentials(SipTestbed::password(QStringLiteral("alice")))));
        return QTest::qWaitFor(
            [this] { return m_engine->registrationState() == RegistrationState::registered; }, 15000);
    }

    // Returns null after printing the reason, so callers have to check the pointer before using
    // it.
    std::unique_ptr<BaresipPeer> startFarEnd(const QString &user, int tone)
    {
        QString error;
        auto peer = m_bed->startFarEnd(user, tone, true, &error);
        if (!peer) {
            qWarning().noquote() << error;
        }
        return peer;
    }

    // The native engine dials numbers or addresses; the testbed's far ends have names, so they are addressed.
    QString bobAddress() const { return QStringLiteral("bob@") + m_bed->domain(); }

    QString aliceUri() const { return QStringLiteral("sip:alice@127.0.0.1:%1").arg(m_bed->kamailio().udpPort()); }

    // Gives nullopt for a line that is gone, so a polling compare simply keeps failing instead of
    // reading a missing entry.
    std::optional<CallState> stateOf(const QString &id) const
    {
        for (const ActiveCall &line : m_engine->calls()) {
            if (line.id == id) {
                return line.state;
            }
        }
        return std::nullopt;
    }

    // Dials and waits until both ends have the call up; the line id, empty when it did not come up.
    QString establish(const QString &target, BaresipPeer *peer)
    {
        // The peer may have had calls before, so the wait below is for one more than this count:
        // with 1 already seen, it waits for the second.
        const int before = peer->eventCount(QStringLiteral("CALL_ESTABLISHED"));
        const qsizetype lines = m_engine->calls().size();
        run(m_engine->dial(target));
        // Exactly one line must have been added; only then is the last one taken to be the new
        // call.
        if (m_engine->calls().size() != lines + 1) {
            return {};
        }
        const QString id = m_engine->calls().last().id;
        if (!QTest::qWaitFor([&] { return stateOf(id) == CallState::confirmed; }, 10000)
            || !peer->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000, before + 1)) {
            return {};
        }
        return id;
    }

    // Two bytes a sample and 8000 samples a second: 40000 bytes are 2.5 seconds. A file that does
    // not exist yet has size 0, and a new QFileInfo each time avoids a cached size.
    double heardSeconds() const { return QFileInfo(m_heard).size() / 2.0 / 8000.0; }

    std::unique_ptr<SipTestbed> m_bed;
    std::unique_ptr<PjsipTelephonyEngine> m_engine;
    std::unique_ptr<BaresipPeer> m_bob;
    std::unique_ptr<BaresipPeer> m_carol;
    QString m_heard;
};

// The tests need an event loop but no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestPjsipEngineCalls)
#include "tst_pjsip_engine_calls.moc"
