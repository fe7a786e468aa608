/*
 * Places real SIP calls between user agents that register at a Kamailio server started for the
 * suite, and checks both the signalling and the audio that arrives. Each party sends its own sine
 * tone and records what it hears, so a test proves an audio path by finding the other party's
 * frequency in the bytes recorded after a mark. The server is shared by the whole suite, while the
 * recording folder and the parties are new for each test run. Tests first wait for registration,
 * then dial, act and poll with timeouts, because signalling and media advance while the event loop
 * runs. Results that outlast a call are read from signal spies.
 */
#include "kit/sip_ws/sip_call.h"
#include "kit/sip_ws/sip_user_agent.h"
#include "kit/sip_ws/webrtc_media.h"
#include "support/sip_ws/kamailio_wss.h"
#include "support/sip_ws/tone_probe.h"
#include "support/sip_ws/ua_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace kit::sip;
using namespace tervanis::test;

// QSignalSpy stores signal arguments as QVariant; these declarations let the tests read the enums
// back with value<...>().
Q_DECLARE_METATYPE(kit::sip::RegistrationState)
Q_DECLARE_METATYPE(kit::sip::SipCall::State)

namespace {

// One registered user agent whose microphone is a sine at `frequency` and whose loudspeaker is a recording.
struct Party
{
    SipUserAgent ua;
    QString recording;
    // Calls are appended and never removed. The entry of a deleted call turns null by itself, so
    // readers must test each pointer before using it.
    QList<QPointer<SipCall>> added;
    // DTMF digits from all calls of this party, in order of arrival. It is never cleared, so a
    // later comparison has to include the earlier digits.
    QString received;
    int frequency = 0;
    QString lastRegistration; // the latest registration change: state, status and reason

    // Sets up the media, connects the handlers and starts the agent, but does not wait for
    // registration; a test has to poll registrationState() before it dials. An empty codec list
    // keeps the default of uaSettings().
    Party(const KamailioWss &server, const QString &folder, const QString &user, int hz,
          const QStringList &codecs = {})
        : recording(folder + '/' + user + ".raw")
        , frequency(hz)
    {
        auto settings = uaSettings(server.url(), server.caFile(), user, user + "pw");
        settings.media.sourceDescription
            = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1").arg(hz);
        settings.media.sinkDescription = recordingSink(recording);
        if (!codecs.isEmpty()) {
            settings.media.codecs = codecs;
        }
        // Connected before start() so that no early signal is missed. The handlers capture this,
        // so a Party must keep its address for life, which holding it by unique_ptr ensures.
        QObject::connect(&ua, &SipUserAgent::callAdded, &ua, [this](SipCall *call) {
            added << call;
            QObject::connect(call, &SipCall::dtmfReceived, &ua, [this](QChar digit) { received += digit; });
        });
        QObject::connect(&ua, &SipUserAgent::registrationStateChanged, &ua,
            [this](kit::sip::RegistrationState state, int status, const QString &reason) {
                lastRegistration = QStringLiteral("state %1, status %2, %3").arg(int(state)).arg(status).arg(reason);
            });
        ua.start(settings);
    }

    ~Party()
    {
        // Gives the server a chance to drop the registration before the next test registers the
        // same user. The wait runs the event loop until the next registration change or for 3 s at
        // most; its result is ignored, so a silent server only delays the teardown. An agent that
        // is not connected skips this.
        if (ua.isConnected()) {
            QSignalSpy done(&ua, &SipUserAgent::registrationStateChanged);
            auto task = ua.unregister();
            done.wait(3000);
        }
    }

    SipCall *lastIncoming() const
    {
        // Searches from the newest call back, skipping deleted and outgoing ones. The result is
        // null until a call has come in, so callers poll it.
        for (auto it = added.crbegin(); it != added.crend(); ++it) {
            if (*it && (*it)->direction() == SipCall::Direction::Incoming) {
                return *it;
            }
        }
        return nullptr;
    }

    // Whether the audio recorded from `offset` on holds at least half a second of `hz`.
    bool hears(int hz, qint64 offset) const
    {
        const QByteArray pcm = recordedSince(recording, offset);
        // One second of 16-bit mono takes 2 * probeSampleRate bytes, so probeSampleRate bytes are
        // half a second. At 8000 samples per second, for example, that would be 8000 bytes or 4000
        // samples. With less than that the answer is "not yet", which suits polling.
        if (pcm.size() < probeSampleRate) { // 0.5 s of 16-bit samples
            return false;
        }
        // Only the newest half second is judged, so silence or a different tone just after the
        // mark does not spoil the result once the wanted tone is steady. The tone must make up
        // more than half of that stretch.
        return toneShare(pcm.right(probeSampleRate), hz) > 0.5;
    }
    // The present length of the recording, to be passed later as an offset so that audio recorded
    // earlier is left out.
    qint64 mark() const { return recordedSize(recording); }
    // Failure text for the audio checks. It gives the shares of all three tones in use (alice 440,
    // bob 880, carol 1320), so silence can be told from audio of the wrong party. Unlike hears(),
    // it also measures less than half a second.
    QByteArray describe(qint64 offset) const
    {
        const QByteArray pcm = recordedSince(recording, offset);
        QString text = QStringLiteral("%1 bytes since mark;").arg(pcm.size());
        for (const int hz : {440, 880, 1320}) {
            text += QStringLiteral(" %1 Hz: %2").arg(hz).arg(toneShare(pcm.right(probeSampleRate), hz), 0, 'f', 2);
        }
        return text.toUtf8();
    }
};

// Accepts null, so it can be polled before a call exists or through a QPointer whose call has been
// deleted.
bool isState(SipCall *call, SipCall::State state)
{
    return call && call->state() == state;
}

} // namespace

class TestSipWsCall : public QObject
{
    Q_OBJECT

    std::unique_ptr<KamailioWss> m_server;
    // Replaced before every test function and data row, which deletes the previous folder. The
    // parties are locals of the test functions, so they are gone by then.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Within one test the user names must differ, because the recording's file name is built from
    // the user name.
    std::unique_ptr<Party> party(const QString &user, int hz, const QStringList &codecs = {})
    {
        auto p = std::make_unique<Party>(*m_server, m_dir->path(), user, hz, codecs);
        return p;
    }

    // Why a party is not registered: its last registration change and the end of the server's log.
    QByteArray registrationReport(const Party &p) const
    {
        return (p.lastRegistration + (m_server->isRunning() ? QStringLiteral("; server running") : QStringLiteral("; server gone"))
            + QStringLiteral("; server log: ") + m_server->log().right(1500))
            .toUtf8();
    }

    // alice dials bob, bob answers; both lines confirmed.
    static void connectCall(Party &from, Party &to, const QString &user, SipCall *&outgoing, SipCall *&incoming)
    {
        // A failing check in here returns from this helper only, and may leave either pointer
        // null. Callers must therefore look at QTest::currentTestFailed() before they use the
        // calls.
        outgoing = from.ua.dial("sip:" + user + "@localhost");
        QVERIFY(outgoing);
        // Waiting for Ringing, and not just for any incoming call, keeps an older call that was
        // already answered from being taken for the new one.
        QTRY_VERIFY_WITH_TIMEOUT(isState(to.lastIncoming(), SipCall::State::Ringing), 10000);
        incoming = to.lastIncoming();
        incoming->answer();
        QTRY_VERIFY_WITH_TIMEOUT(isState(outgoing, SipCall::State::Confirmed), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(isState(incoming, SipCall::State::Confirmed), 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before the first test. If a check fails here, Qt Test skips the test
        // functions, so they can rely on initialized media and a started server.
        qRegisterMetaType<kit::sip::RegistrationState>();
        qRegisterMetaType<kit::sip::SipCall::State>();
        QString error;
        QVERIFY2(WebRtcMedia::initialize(&error), qPrintable(error));
        // Its own port, so that this suite and the registration suite can run side by side.
        KamailioWss::Options options;
        m_server = std::make_unique<KamailioWss>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void init()
    {
        // The recordings are named after the users, who recur in every test; a new folder keeps
        // one test from reading the audio of another.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanupTestCase() { m_server.reset(); }

    void callsWithAudioBothWays_data()
    {
        // Only the callee's list varies, while alice keeps the defaults. A row with a single codec
        // therefore leaves the two sides just that one to agree on.
        QTest::addColumn<QStringList>("calleeCodecs");
        QTest::newRow("opus") << QStringList{"opus", "PCMU"};
        QTest::newRow("G.711 mu-law") << QStringList{"PCMU"};
        QTest::newRow("G.711 A-law") << QStringList{"PCMA"};
    }

    void callsWithAudioBothWays()
    {
        QFETCH(QStringList, calleeCodecs);
        auto alice = party("alice", 440);
        auto bob = party("bob", 880, calleeCodecs);
        QTRY_VERIFY2_WITH_TIMEOUT(alice->ua.registrationState() == RegistrationState::Registered,
            registrationReport(*alice).constData(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(bob->ua.registrationState() == RegistrationState::Registered,
            registrationReport(*bob).constData(), 10000);

        SipCall *outgoing = alice->ua.dial("sip:bob@localhost");
        QVERIFY(outgoing);
        // Attached once dial() has returned, so earlier changes are not in it; the test needs only
        // the last one.
        QSignalSpy outgoingStates(outgoing, &SipCall::stateChanged);
        QTRY_VERIFY_WITH_TIMEOUT(bob->lastIncoming(), 10000);
        SipCall *incoming = bob->lastIncoming();
        QCOMPARE(incoming->state(), SipCall::State::Ringing);
        QCOMPARE(incoming->remoteUser(), QStringLiteral("alice"));
        QCOMPARE(incoming->remoteDisplayName(), QStringLiteral("Alice"));
        // Both ends must report the same id, so it cannot be a number that each agent makes up for
        // itself.
        QCOMPARE(incoming->id(), outgoing->id());
        QTRY_VERIFY_WITH_TIMEOUT(isState(outgoing, SipCall::State::Progress), 5000);
        // 180 is SIP's Ringing, which shows that the callee was reached and not just the server.
        QCOMPARE(outgoing->status(), 180);

        incoming->answer();
        QTRY_VERIFY_WITH_TIMEOUT(isState(outgoing, SipCall::State::Confirmed), 15000);
        // Not polled: the callee has to be confirmed by the time the caller is. If it is not, its
        // media error becomes the failure text.
        QVERIFY2(incoming->state() == SipCall::State::Confirmed, qPrintable(incoming->mediaError()));
        QCOMPARE(outgoing->status(), 200);
        QVERIFY(outgoing->confirmedAt().isValid());

        // Marks are taken after the call is confirmed, so the tones checked next must come from
        // the established call. Each side is then searched for the other's frequency, which covers
        // both directions separately.
        const qint64 aliceMark = alice->mark();
        const qint64 bobMark = bob->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(bob->hears(440, bobMark), bob->describe(bobMark).constData(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(alice->hears(880, aliceMark), alice->describe(aliceMark).constData(), 10000);

        incoming->hangup(); // hang-up from the answering side
        QTRY_VERIFY_WITH_TIMEOUT(alice->ua.calls().isEmpty(), 10000);
        // The call has left the agent's list and its object may be gone, so the final state comes
        // from the spy and not from the raw pointer.
        QCOMPARE(outgoingStates.last().at(0).value<SipCall::State>(), SipCall::State::Ended);
        QTRY_VERIFY(bob->ua.calls().isEmpty());
    }

    void cancelAndReject_data()
    {
        QTest::addColumn<bool>("callerHangsUp");
        QTest::addColumn<int>("status");
        // SIP answers a cancelled INVITE with 487 (Request Terminated), while 486 (Busy Here) is
        // the callee's refusal.
        QTest::newRow("caller cancels while ringing") << true << 487;
        QTest::newRow("callee rejects") << false << 486;
    }

    void cancelAndReject()
    {
        QFETCH(bool, callerHangsUp);
        QFETCH(int, status);
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        QTRY_VERIFY2_WITH_TIMEOUT(alice->ua.registrationState() == RegistrationState::Registered,
            registrationReport(*alice).constData(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(bob->ua.registrationState() == RegistrationState::Registered,
            registrationReport(*bob).constData(), 10000);
        // Held by QPointer because the calls end during this test; the polling below then meets
        // null and not a dangling pointer.
        QPointer<SipCall> outgoing = alice->ua.dial("sip:bob@localhost");
        QVERIFY(outgoing);
        QSignalSpy outgoingStates(outgoing, &SipCall::stateChanged);
        QTRY_VERIFY_WITH_TIMEOUT(isState(outgoing, SipCall::State::Progress), 10000);
        QPointer<SipCall> incoming = bob->lastIncoming();
        QVERIFY(incoming);
        // Both spies must be in place before the hang-up, since the change to Ended may come at
        // once.
        QSignalSpy incomingStates(incoming, &SipCall::stateChanged);
        (callerHangsUp ? outgoing : incoming)->hangup();
        // The emptiness test has to come first, as last() must not be called on an empty list. The
        // same order is used in the other spy checks.
        QTRY_VERIFY_WITH_TIMEOUT(!outgoingStates.isEmpty()
                                     && outgoingStates.last().at(0).value<SipCall::State>() == SipCall::State::Ended,
                                 10000);
        // The second signal argument is the SIP status. Caller and callee must both end with the
        // same one, whichever side hung up.
        QCOMPARE(outgoingStates.last().at(1).toInt(), status);
        QTRY_VERIFY_WITH_TIMEOUT(!incomingStates.isEmpty()
                                     && incomingStates.last().at(0).value<SipCall::State>() == SipCall::State::Ended,
                                 10000);
        QCOMPARE(incomingStates.last().at(1).toInt(), status);
        QTRY_VERIFY(alice->ua.calls().isEmpty() && bob->ua.calls().isEmpty());
    }

    void callToUnknownUserFails()
    {
        auto alice = party("alice", 440);
        QTRY_VERIFY2_WITH_TIMEOUT(alice->ua.registrationState() == RegistrationState::Registered,
            registrationReport(*alice).constData(), 10000);
        // No party registers as "nobody", so dialling still yields a call object, and the failure
        // arrives later as a state change to Ended with status 404.
        SipCall *call = alice->ua.dial("sip:nobody@localhost");
        QVERIFY(call);
        QSignalSpy states(call, &SipCall::stateChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty()
                                     && states.last().at(0).value<SipCall::State>() == SipCall::State::Ended,
                                 10000);
        QCOMPARE(states.last().at(1).toInt(), 404);
    }

    void holdResumeAndDtmf_data()
    {
        QTest::addColumn<QStringList>("calleeCodecs");
        QTest::newRow("opus") << QStringList{"opus"};
        QTest::newRow("G.711") << QStringList{"PCMU"};
    }

    void holdResumeAndDtmf()
    {
        QFETCH(QStringList, calleeCodecs);
        auto alice = party("alice", 440);
        auto bob = party("bob", 880, calleeCodecs);
        QTRY_VERIFY2_WITH_TIMEOUT(alice->ua.registrationState() == RegistrationState::Registered,
            registrationReport(*alice).constData(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(bob->ua.registrationState() == RegistrationState::Registered,
            registrationReport(*bob).constData(), 10000);
        SipCall *outgoing = nullptr;
        SipCall *incoming = nullptr;
        connectCall(*alice, *bob, "bob", outgoing, incoming);
        // The checks in connectCall() cannot leave this function, so a failure there has to be
        // picked up here before the pointers are used.
        if (QTest::currentTestFailed()) {
            return;
        }
        // Proves that audio flows before the hold. Without it, the silence check further down
        // would also pass on a call that never carried sound.
        const qint64 bobMark1 = bob->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(bob->hears(440, bobMark1), bob->describe(bobMark1).constData(), 10000);

        // Digits are compared as a whole string, so a lost, doubled or reordered one fails. Both
        // directions are tried, as each side has its own sender.
        outgoing->sendDtmf("15#");
        QTRY_COMPARE_WITH_TIMEOUT(bob->received, QStringLiteral("15#"), 5000);
        incoming->sendDtmf("9");
        QTRY_COMPARE_WITH_TIMEOUT(alice->received, QStringLiteral("9"), 5000);

        QSignalSpy bobHold(incoming, &SipCall::holdChanged);
        // The hold takes effect asynchronously. This function is no coroutine, so it keeps the
        // task and polls isHeld(), then checks that the other side has noticed.
        auto hold = outgoing->setHold(true);
        QTRY_VERIFY_WITH_TIMEOUT(outgoing->isHeld(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(incoming->isRemoteHeld(), 5000);
        QCOMPARE(bobHold.last().at(1).toBool(), true);
        // Neither side sends while held: beyond the packets in flight, no tone arrives on either side.
        const qint64 aliceMark = alice->mark();
        const qint64 bobMark = bob->mark();
        // qWaitFor() returns true as soon as either tone is heard, so success means the full 1.5 s
        // passed without one. A few late packets do no harm, because hears() wants half a second
        // of audio in which the tone prevails. A recording that stops growing also counts as
        // silent.
        QVERIFY(!QTest::qWaitFor([&] { return bob->hears(440, bobMark) || alice->hears(880, aliceMark); }, 1500));

        auto resume = outgoing->setHold(false);
        QTRY_VERIFY_WITH_TIMEOUT(!outgoing->isHeld(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!incoming->isRemoteHeld(), 5000);
        // New marks after the resume, so that only audio recorded from here on can satisfy the
        // checks.
        const qint64 bobResumed = bob->mark();
        const qint64 aliceResumed = alice->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(bob->hears(440, bobResumed), bob->describe(bobResumed).constData(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(alice->hears(880, aliceResumed), alice->describe(aliceResumed).constData(), 10000);
        // RFC 4733 events still flow after a hold and resume.
        outgoing->sendDtmf("7");
        // The expected text still starts with "15#" because received keeps the digits from before
        // the hold.
        QTRY_COMPARE_WITH_TIMEOUT(bob->received, QStringLiteral("15#7"), 5000);

        outgoing->hangup(); // hang-up from the calling side
        QTRY_VERIFY_WITH_TIMEOUT(bob->ua.calls().isEmpty(), 10000);
    }

    void muteStopsTheMicrophoneOnly()
    {
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        QTRY_VERIFY2_WITH_TIMEOUT(alice->ua.registrationState() == RegistrationState::Registered,
            registrationReport(*alice).constData(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(bob->ua.registrationState() == RegistrationState::Registered,
            registrationReport(*bob).constData(), 10000);
        SipCall *outgoing = nullptr;
        SipCall *incoming = nullptr;
        connectCall(*alice, *bob, "bob", outgoing, incoming);
        if (QTest::currentTestFailed()) {
            return;
        }
        // Bob must hear alice first, so that the later silence can be put down to muting.
        const qint64 bobMark2 = bob->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(bob->hears(440, bobMark2), bob->describe(bobMark2).constData(), 10000);
        outgoing->setMuted(true);
        QVERIFY(outgoing->isMuted());
        const qint64 bobMark = bob->mark();
        const qint64 aliceMark = alice->mark();
        // Waits for 2 * probeSampleRate bytes, one second of audio, which also shows that the
        // recording goes on while muted. hears() then judges only the last half second, so packets
        // still in flight at the mark fall outside it.
        QTRY_VERIFY_WITH_TIMEOUT(recordedSince(bob->recording, bobMark).size() >= probeSampleRate * 2, 5000);
        QVERIFY(!bob->hears(440, bobMark));
        // Muting must not touch the other direction, so bob's tone still has to reach alice.
        QTRY_VERIFY2_WITH_TIMEOUT(alice->hears(880, aliceMark), alice->describe(aliceMark).constData(), 5000);
        outgoing->setMuted(false);
        const qint64 unmuted = bob->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(bob->hears(440, unmuted), bob->describe(unmuted).constData(), 5000);
    }

    void blindTransfer()
    {
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        auto carol = party("carol", 1320);
        for (Party *p : {alice.get(), bob.get(), carol.get()}) {
            QTRY_VERIFY2_WITH_TIMEOUT(p->ua.registrationState() == RegistrationState::Registered,
                registrationReport(*p).constData(), 10000);
        }
        // The test never handles carol's call itself, so she has to answer on her own for the
        // transfer to succeed.
        QObject::connect(&carol->ua, &SipUserAgent::callAdded, &carol->ua, [](SipCall *call) {
            if (call->direction() == SipCall::Direction::Incoming) {
                call->answer();
            }
        });
        SipCall *aliceToBob = nullptr;
        SipCall *bobFromAlice = nullptr;
        connectCall(*alice, *bob, "bob", aliceToBob, bobFromAlice);
        if (QTest::currentTestFailed()) {
            return;
        }
        // All spies are attached before refer(), since the checks below look at the first progress
        // report and at exact signal counts.
        QSignalSpy progress(aliceToBob, &SipCall::transferProgress);
        QSignalSpy aliceStates(aliceToBob, &SipCall::stateChanged);
        QSignalSpy transferring(aliceToBob, &SipCall::transferringChanged);
        QSignalSpy ended(aliceToBob, &SipCall::transferEnded);

        auto refer = aliceToBob->refer("sip:carol@localhost");
        // Progress arrives as SIP status codes: 100 (Trying) must be the first and 200 the one
        // that marks success.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toInt() == 200, 15000);
        QCOMPARE(progress.first().at(0).toInt(), 100);
        // The transferor leaves once the transfer succeeded, after telling so.
        QTRY_VERIFY_WITH_TIMEOUT(alice->ua.calls().isEmpty(), 10000);
        QCOMPARE(aliceStates.last().at(0).value<SipCall::State>(), SipCall::State::Ended);
        // Exactly one change, to true: the call ends while it is still marked as transferring and
        // never falls back to false.
        QCOMPARE(transferring.size(), 1);
        QCOMPARE(transferring.first().at(0).toBool(), true);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(0).value<SipCall::TransferOutcome>(), SipCall::TransferOutcome::Transferred);
        QCOMPARE(ended.first().at(1).toInt(), 200);
        // Bob's call with alice was incoming, so the direction and the remote user below prove
        // that the one left is the new call to carol.
        QTRY_COMPARE_WITH_TIMEOUT(bob->ua.calls().size(), 1, 10000);
        SipCall *bobToCarol = bob->ua.calls().first();
        QCOMPARE(bobToCarol->direction(), SipCall::Direction::Outgoing);
        QCOMPARE(bobToCarol->remoteUser(), QStringLiteral("carol"));
        QVERIFY(isState(bobToCarol, SipCall::State::Confirmed));
        // Carol must hear bob's 880 Hz and bob her 1320 Hz; alice's 440 Hz would not satisfy
        // either check.
        const qint64 carolMark3 = carol->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(carol->hears(880, carolMark3), carol->describe(carolMark3).constData(), 10000);
        const qint64 bobMark4 = bob->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(bob->hears(1320, bobMark4), bob->describe(bobMark4).constData(), 10000);
    }

    void attendedTransfer()
    {
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        auto carol = party("carol", 1320);
        for (Party *p : {alice.get(), bob.get(), carol.get()}) {
            QTRY_VERIFY2_WITH_TIMEOUT(p->ua.registrationState() == RegistrationState::Registered,
                registrationReport(*p).constData(), 10000);
        }
        SipCall *aliceToBob = nullptr;
        SipCall *bobFromAlice = nullptr;
        connectCall(*alice, *bob, "bob", aliceToBob, bobFromAlice);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The first call is put on hold before alice consults carol, so alice has two calls at
        // once, one of them held.
        auto hold = aliceToBob->setHold(true);
        QTRY_VERIFY_WITH_TIMEOUT(aliceToBob->isHeld(), 10000);
        SipCall *aliceToCarol = nullptr;
        SipCall *carolFromAlice = nullptr;
        connectCall(*alice, *carol, "carol", aliceToCarol, carolFromAlice);
        if (QTest::currentTestFailed()) {
            return;
        }
        // Watches the object of carol's call with alice; the pointer turning null is how the test
        // sees that this call has been replaced and deleted.
        QPointer<SipCall> consultation = carolFromAlice;

        // Refers bob to carol and names the consultation call as the one to be replaced. Unlike in
        // the blind transfer, nothing here answers for carol, so her side has to accept the
        // replacing call by itself.
        auto refer = aliceToBob->referReplacing(aliceToCarol);
        // Carol takes bob's call in place of the consultation, and alice drops out of both.
        QTRY_VERIFY_WITH_TIMEOUT(alice->ua.calls().isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(consultation.isNull(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(carol->ua.calls().size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(bob->ua.calls().size(), 1, 5000);
        SipCall *bobToCarol = bob->ua.calls().first();
        QVERIFY(isState(bobToCarol, SipCall::State::Confirmed));
        // Equal ids show that the single calls left at carol and bob are two ends of the same
        // call, not leftovers of different ones.
        QCOMPARE(carol->ua.calls().first()->id(), bobToCarol->id());
        const qint64 carolMark5 = carol->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(carol->hears(880, carolMark5), carol->describe(carolMark5).constData(), 10000);
        const qint64 bobMark6 = bob->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(bob->hears(1320, bobMark6), bob->describe(bobMark6).constData(), 10000);
    }
};

// Supplies a main() with a QCoreApplication, enough for the event loop without a display. The moc
// output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSipWsCall)
#include "tst_sip_ws_call.moc"
