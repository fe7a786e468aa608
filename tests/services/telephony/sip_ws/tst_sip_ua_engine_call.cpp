#include "kit/sip_ws/webrtc_media.h"
#include "scripted_pbx.h"
#include "services/observability/crash_reporter.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace tervanis;
using namespace tervanis::test;

class TestSipUaEngineCall : public QObject
{
    Q_OBJECT

    std::unique_ptr<KamailioWss> m_server;
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;

    std::unique_ptr<EngineParty> party(const QString &user, int hz)
    {
        auto p = std::make_unique<EngineParty>(*m_server, m_dir->path(), user, hz);
        p->registerWith(*m_server);
        return p;
    }

    // Waits until every party is registered; what each one went through when not.
    QString registered(std::initializer_list<EngineParty *> parties) const
    {
        const bool all = QTest::qWaitFor(
            [&] {
                return std::all_of(parties.begin(), parties.end(),
                    [](EngineParty *p) { return p->state() == RegistrationState::registered; });
            },
            15000);
        if (all) {
            return {};
        }
        QString text;
        for (EngineParty *p : parties) {
            text += p->user + ':';
            for (RegistrationState state : p->states) {
                text += ' ' + registrationStateText(state);
            }
            text += '\n';
        }
        return text + CrashReporter::readRecent(3000) + m_server->log().right(3000);
    }

    // `from` dials `to` by its user name and `to` answers its newest line; both lines end up confirmed.
    static void connectCall(EngineParty &from, EngineParty &to, QString &id)
    {
        const int fromIndex = from.lines().size();
        const int toIndex = to.lines().size();
        QVERIFY(!finish(from.engine->dial(to.user)));
        QTRY_VERIFY_WITH_TIMEOUT(to.lineIs(CallState::incoming, toIndex), 10000);
        id = to.line(toIndex)->id;
        QVERIFY(!finish(to.engine->answer(id)));
        QTRY_VERIFY_WITH_TIMEOUT(from.lineIs(CallState::confirmed, fromIndex), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(to.lineIs(CallState::confirmed, toIndex), 5000);
        QCOMPARE(from.line(fromIndex)->id, id);
    }

    // The agent on a call with the customer holds it and consults the colleague, who answers: the agent's two lines.
    static void consult(EngineParty &agent, EngineParty &customer, EngineParty &colleague, QString &toCustomer,
        QString &toColleague)
    {
        connectCall(agent, customer, toCustomer);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(!finish(agent.engine->setHold(toCustomer, true)));
        QTRY_VERIFY_WITH_TIMEOUT(agent.lineIs(CallState::held), 10000);
        connectCall(agent, colleague, toColleague);
    }

    // The agent (alice) on a call with the customer (bob), held, and on a consultation with the colleague (carol).
    struct Consultation
    {
        std::unique_ptr<EngineParty> agent;
        std::unique_ptr<EngineParty> customer;
        std::unique_ptr<EngineParty> colleague;
        QString toAgent; // the customer's call, at the agent
        QString consultation; // the agent's call to the colleague
    };

    // The three registered and the consultation answered; the test has failed when they are not.
    void startConsultation(Consultation &call)
    {
        call.agent = party("alice", 440);
        call.customer = party("bob", 880);
        call.colleague = party("carol", 1320);
        if (const QString failed = registered({call.agent.get(), call.customer.get(), call.colleague.get()});
            !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        consult(*call.agent, *call.customer, *call.colleague, call.toAgent, call.consultation);
    }

    // Whether `party` heard the tone at `hz` in any quarter of a second recorded since `offset`: a short burst counts.
    static bool heardAnywhere(const EngineParty &party, int hz, qint64 offset)
    {
        const QByteArray pcm = recordedSince(party.recording, offset);
        constexpr qsizetype window = probeSampleRate / 4 * 2;
        for (qsizetype at = 0; at + window <= pcm.size(); at += window / 2) {
            if (toneShare(pcm.mid(at, window), hz) > 0.5) {
                return true;
            }
        }
        return false;
    }

    // `act` runs on the first line that rings at `party`, `afterMs` after it began ringing; the time since then.
    static std::shared_ptr<QElapsedTimer> whenRinging(
        EngineParty &party, int afterMs, std::function<QCoro::Task<>(const QString &)> act)
    {
        auto ringing = std::make_shared<QElapsedTimer>();
        QObject *engine = party.engine.get();
        QObject::connect(party.engine.get(), &TelephonyEngine::callsChanged, engine,
            [engine, ringing, afterMs, act](const QList<ActiveCall> &calls) {
                for (const ActiveCall &call : calls) {
                    if (call.state == CallState::incoming && !ringing->isValid()) {
                        ringing->start();
                        QTimer::singleShot(
                            afterMs, Qt::PreciseTimer, engine, [act, id = call.id] { auto acting = act(id); });
                    }
                }
            });
        return ringing;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(kit::sip::WebRtcMedia::initialize(&error), qPrintable(error));
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
        KamailioWss::Options options;
        options.users.insert(QStringLiteral("dave"), QStringLiteral("davepw")); // a second caller at the colleague
        m_server = std::make_unique<KamailioWss>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanupTestCase() { m_server.reset(); }

    void callWithMuteHoldDtmfAndHangup()
    {
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        if (const QString failed = registered({alice.get(), bob.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }

        QVERIFY(!finish(alice->engine->dial(QStringLiteral(" bob "))));
        QTRY_VERIFY_WITH_TIMEOUT(bob->lineIs(CallState::incoming), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::outgoing), 5000);
        const ActiveCall ringing = *bob->line();
        QCOMPARE(ringing.direction, CallDirection::inbound);
        QCOMPARE(ringing.remoteName, QStringLiteral("Alice"));
        QCOMPARE(ringing.remoteNumber, QStringLiteral("alice"));
        QVERIFY(!ringing.startedAt);
        QVERIFY(!ringing.muted && !ringing.recording);
        const QString id = ringing.id;
        QCOMPARE(alice->line()->id, id);
        QCOMPARE(alice->line()->direction, CallDirection::outbound);
        QCOMPARE(alice->line()->remoteNumber, QStringLiteral("bob"));

        QVERIFY(!alice->line()->startedAt);

        // The call's time counts from the answer on both sides, not from the first ring.
        const QDateTime answering = QDateTime::currentDateTime();
        QVERIFY(!finish(bob->engine->answer(id)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::confirmed), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(bob->lineIs(CallState::confirmed), 5000);
        const QDateTime started = *alice->line()->startedAt;
        QVERIFY(started >= answering);
        QVERIFY(bob->line()->startedAt && *bob->line()->startedAt >= answering);
        const qint64 aliceMark = alice->mark();
        const qint64 bobMark = bob->mark();
        QTRY_VERIFY_WITH_TIMEOUT(bob->hears(440, bobMark), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(alice->hears(880, aliceMark), 10000);

        // A listener that comes late is told the lines as they are.
        int lateLists = 0;
        QList<ActiveCall> lateFirst;
        QObject::connect(
            alice->engine.get(), &TelephonyEngine::callsChanged, this, [&](const QList<ActiveCall> &calls) {
                if (lateLists++ == 0) {
                    lateFirst = calls;
                }
            });
        QTRY_VERIFY(lateLists > 0);
        QCOMPARE(lateFirst.size(), 1);
        QCOMPARE(lateFirst.first().state, CallState::confirmed);
        QObject::disconnect(alice->engine.get(), &TelephonyEngine::callsChanged, this, nullptr);

        // Mute shows at once and silences only alice's microphone.
        QVERIFY(!finish(alice->engine->setMuted(id, true)));
        QVERIFY(alice->line()->muted);
        QCOMPARE(alice->line()->state, CallState::confirmed);
        const qint64 mutedMark = bob->mark();
        QTRY_VERIFY_WITH_TIMEOUT(recordedSince(bob->recording, mutedMark).size() >= probeSampleRate * 2, 5000);
        QVERIFY(!bob->hears(440, mutedMark));
        QVERIFY(!finish(alice->engine->setMuted(id, false)));
        QVERIFY(!alice->line()->muted);

        // Hold: the holding side's line is held; the far end's stays confirmed (it has nothing to resume).
        QVERIFY(!finish(alice->engine->setHold(id, true)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::held), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bob->engine->userAgent()->call(id)->isRemoteHeld(), 5000);
        QCOMPARE(bob->line()->state, CallState::confirmed);
        // Muting a held line keeps it held.
        QVERIFY(!finish(alice->engine->setMuted(id, true)));
        QCOMPARE(alice->line()->state, CallState::held);
        QVERIFY(alice->line()->muted);
        QVERIFY(!finish(alice->engine->setMuted(id, false)));

        QVERIFY(!finish(alice->engine->setHold(id, false)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::confirmed), 10000);
        QCOMPARE(*alice->line()->startedAt, started);
        const qint64 resumed = bob->mark();
        QTRY_VERIFY_WITH_TIMEOUT(bob->hears(440, resumed), 10000);

        QVERIFY(!finish(alice->engine->sendDtmf(id, QStringLiteral("15#"))));
        QTRY_COMPARE_WITH_TIMEOUT(bob->dtmfReceived, QStringLiteral("15#"), 5000);

        QVERIFY(!finish(bob->engine->hangup(id)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().isEmpty(), 10000);
        QVERIFY(bob->lines().isEmpty());
        QVERIFY(alice->published.last().isEmpty());
        QVERIFY(bob->published.last().isEmpty());

        // Operations on a line that is gone do nothing.
        QVERIFY(!finish(alice->engine->setMuted(id, true)));
        QVERIFY(!finish(alice->engine->hangup(id)));
        QVERIFY(alice->lines().isEmpty());
    }

    void endsBeforeAnswer_data()
    {
        QTest::addColumn<bool>("callerHangsUp");
        QTest::newRow("caller cancels") << true;
        QTest::newRow("callee rejects") << false;
    }

    void endsBeforeAnswer()
    {
        QFETCH(bool, callerHangsUp);
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        if (const QString failed = registered({alice.get(), bob.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QVERIFY(!finish(alice->engine->dial(QStringLiteral("bob"))));
        QTRY_VERIFY_WITH_TIMEOUT(bob->lineIs(CallState::incoming), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::outgoing), 5000);
        const QString id = bob->line()->id;
        QVERIFY(!finish((callerHangsUp ? alice : bob)->engine->hangup(id)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().isEmpty() && bob->lines().isEmpty(), 10000);
    }

    // The transferee rings the target for as long as it takes: the line shows the transfer under way all that
    // time, and ends as transferred once the target answered.
    void blindTransfer_data()
    {
        QTest::addColumn<int>("answerAfterMs");
        QTest::newRow("target answers at once") << 0;
        QTest::newRow("target answers after 12 s") << 12000;
    }
    void blindTransfer()
    {
        QFETCH(int, answerAfterMs);
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        auto carol = party("carol", 1320);
        if (const QString failed = registered({alice.get(), bob.get(), carol.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QString id;
        connectCall(*alice, *bob, id);
        if (QTest::currentTestFailed()) {
            return;
        }
        const auto ringing
            = whenRinging(*carol, answerAfterMs, [&carol](const QString &line) { return carol->engine->answer(line); });

        // The transfer is done with as soon as the far end took it; the line then shows it under way.
        QVERIFY(!finish(bob->engine->blindTransfer(id, QStringLiteral("carol")), 5000));
        if (answerAfterMs > 0) {
            QCOMPARE(bob->line()->state, CallState::transferring);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!bob->transfers.isEmpty(), answerAfterMs + 15000);
        QVERIFY2(ringing->elapsed() >= answerAfterMs, qPrintable(QString::number(ringing->elapsed())));
        QCOMPARE(bob->transfers.size(), 1);
        const auto report = bob->transfers.first();
        QCOMPARE(report.lineId, id);
        QCOMPARE(report.outcome, TransferOutcome::transferred);
        // Transferring from the REFER's acceptance to the report, and nothing else; then the line goes.
        QCOMPARE(
            bob->statesOf(id), (QList<CallState> {CallState::incoming, CallState::confirmed, CallState::transferring}));
        QTRY_VERIFY_WITH_TIMEOUT(bob->lines().isEmpty(), 10000);
        QVERIFY(!bob->lineAfter(report));
        QCOMPARE(bob->published.last().size(), 0);
        // alice is now talking to carol.
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().size() == 1 && alice->lineIs(CallState::confirmed)
                && alice->line()->remoteNumber == QLatin1String("carol"),
            15000);
        QTRY_VERIFY_WITH_TIMEOUT(carol->lineIs(CallState::confirmed), 5000);
        QCOMPARE(carol->line()->remoteNumber, QStringLiteral("alice"));
        const qint64 carolMark = carol->mark();
        QTRY_VERIFY_WITH_TIMEOUT(carol->hears(440, carolMark), 10000);
    }

    // The transferee takes the REFER but cannot reach the target: the transfer fails, the line comes back as it was
    // and both ends hear each other again.
    void blindTransferThatTheFarEndCannotCompleteFails_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("declineAfterMs");
        QTest::addColumn<int>("status");
        QTest::newRow("nobody registered there") << QStringLiteral("nobody") << 0 << 404;
        QTest::newRow("target declines after 8 s") << QStringLiteral("carol") << 8000 << 486;
    }
    void blindTransferThatTheFarEndCannotCompleteFails()
    {
        QFETCH(QString, target);
        QFETCH(int, declineAfterMs);
        QFETCH(int, status);
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        auto carol = party("carol", 1320);
        if (const QString failed = registered({alice.get(), bob.get(), carol.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QString id;
        connectCall(*alice, *bob, id);
        if (QTest::currentTestFailed()) {
            return;
        }
        const auto ringing = whenRinging(
            *carol, declineAfterMs, [&carol](const QString &line) { return carol->engine->hangup(line); });
        QList<int> reports;
        QObject::connect(bob->engine->userAgent()->call(id), &kit::sip::SipCall::transferProgress, this,
            [&reports](int report) { reports << report; });

        QVERIFY(!finish(bob->engine->blindTransfer(id, target), 5000));
        QTRY_VERIFY_WITH_TIMEOUT(!bob->transfers.isEmpty(), declineAfterMs + 15000);
        QVERIFY(!ringing->isValid() || ringing->elapsed() >= declineAfterMs);
        QCOMPARE(bob->transfers.size(), 1);
        const auto report = bob->transfers.first();
        QCOMPARE(report.outcome, TransferOutcome::failed);
        QVERIFY2(reports.contains(status), qPrintable(QString::number(reports.value(reports.size() - 1))));
        // The report comes before the line is back; bob still talks to alice, and alice to bob only.
        QCOMPARE(bob->statesOf(id),
            (QList<CallState> {
                CallState::incoming, CallState::confirmed, CallState::transferring, CallState::confirmed}));
        QTRY_VERIFY(bob->published.size() > report.publishedBefore);
        QCOMPARE(bob->lineAfter(report)->state, CallState::confirmed);
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().size() == 1, 10000);
        QVERIFY(alice->lineIs(CallState::confirmed));
        QCOMPARE(alice->line()->id, id);
        const qint64 aliceMark = alice->mark();
        const qint64 bobMark = bob->mark();
        QTRY_VERIFY_WITH_TIMEOUT(alice->hears(880, aliceMark), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bob->hears(440, bobMark), 10000);
    }

    void attendedTransfer()
    {
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        auto carol = party("carol", 1320);
        if (const QString failed = registered({alice.get(), bob.get(), carol.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QString toBob;
        QString toCarol;
        consult(*alice, *bob, *carol, toBob, toCarol);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(alice->lines().size(), 2);

        QVERIFY(!finish(alice->engine->attendedTransfer(toBob, toCarol)));
        // bob's call replaces the consultation at carol's end; alice drops out of both.
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().isEmpty(), 15000);
        QCOMPARE(alice->transfers.size(), 1);
        QCOMPARE(alice->transfers.first().lineId, toBob);
        QCOMPARE(alice->transfers.first().outcome, TransferOutcome::transferred);
        QCOMPARE(alice->statesOf(toBob),
            (QList<CallState> {CallState::outgoing, CallState::confirmed, CallState::held, CallState::transferring}));
        QTRY_VERIFY_WITH_TIMEOUT(
            carol->lines().size() == 1 && carol->line()->id != toCarol && carol->lineIs(CallState::confirmed), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bob->lines().size() == 1 && bob->lineIs(CallState::confirmed)
                && bob->line()->remoteNumber == QLatin1String("carol"),
            10000);
        const qint64 carolMark = carol->mark();
        QTRY_VERIFY_WITH_TIMEOUT(carol->hears(880, carolMark), 10000);
        const qint64 bobMark = bob->mark();
        QTRY_VERIFY_WITH_TIMEOUT(bob->hears(1320, bobMark), 10000);
    }

    // The consulted colleague's end, held to what the native library does: the customer's call (INVITE with
    // Replaces) takes the consultation's place without ringing, and the consultation is gone at both ends.
    void attendedTransferIsTakenOverWithoutRinging()
    {
        Consultation call;
        startConsultation(call);
        if (QTest::currentTestFailed()) {
            return;
        }
        const qsizetype colleagueBefore = call.colleague->published.size();

        QVERIFY(!finish(call.agent->engine->attendedTransfer(call.toAgent, call.consultation)));
        QTRY_VERIFY_WITH_TIMEOUT(call.colleague->lines().size() == 1 && call.colleague->line()->id != call.consultation
                && call.colleague->lineIs(CallState::confirmed),
            15000);
        QCOMPARE(call.colleague->line()->remoteNumber, QStringLiteral("bob"));
        QCOMPARE(call.colleague->line()->direction, CallDirection::inbound);
        QTRY_VERIFY_WITH_TIMEOUT(call.agent->lines().isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(call.customer->lines().size() == 1 && call.customer->line()->remoteNumber == u"carol", 10000);
        const qint64 colleagueMark = call.colleague->mark();
        QTRY_VERIFY_WITH_TIMEOUT(call.colleague->hears(880, colleagueMark), 10000);
        const qint64 customerMark = call.customer->mark();
        QTRY_VERIFY_WITH_TIMEOUT(call.customer->hears(1320, customerMark), 10000);

        QStringList ringing;
        for (qsizetype i = colleagueBefore; i < call.colleague->published.size(); ++i) {
            for (const ActiveCall &line : call.colleague->published.at(i)) {
                if (line.state == CallState::incoming) {
                    ringing.append(line.id);
                }
            }
        }
        QVERIFY2(ringing.isEmpty(), qPrintable(QStringLiteral("shown ringing: ") + ringing.join(QLatin1Char(' '))));
    }

    // The colleague holds the consultation and the agent completes the transfer: the customer's call takes the held
    // line's place held, and the customer hears nothing of the colleague until the colleague resumes it. A second
    // live call at the colleague stays as it was, and its party and the customer never hear each other.
    void heldConsultationIsTakenOverHeld_data()
    {
        QTest::addColumn<bool>("secondCall");
        QTest::newRow("the colleague has no other call") << false;
        QTest::newRow("the colleague has a second live call") << true;
    }
    void heldConsultationIsTakenOverHeld()
    {
        QFETCH(bool, secondCall);
        Consultation call;
        startConsultation(call);
        if (QTest::currentTestFailed()) {
            return;
        }
        auto other = secondCall ? party("dave", 1760) : nullptr;
        if (other) {
            if (const QString failed = registered({other.get()}); !failed.isEmpty()) {
                QFAIL(qPrintable(failed));
            }
        }
        QVERIFY(!finish(call.colleague->engine->setHold(call.consultation, true)));
        QTRY_VERIFY_WITH_TIMEOUT(call.colleague->lineIs(CallState::held), 10000);
        QString toOther;
        if (other) {
            connectCall(*other, *call.colleague, toOther);
            if (QTest::currentTestFailed()) {
                return;
            }
        }

        QVERIFY(!finish(call.agent->engine->attendedTransfer(call.toAgent, call.consultation)));
        const auto takenOver = [&]() -> std::optional<ActiveCall> {
            for (const ActiveCall &line : call.colleague->lines()) {
                if (line.remoteNumber == u"bob") {
                    return line;
                }
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(takenOver() && call.colleague->lines().size() == (other ? 2 : 1), 15000);
        const QString id = takenOver()->id;
        QCOMPARE(call.colleague->statesOf(id), QList<CallState> {CallState::held});
        QTRY_VERIFY_WITH_TIMEOUT(call.agent->lines().isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(call.customer->lines().size() == 1 && call.customer->line()->remoteNumber == u"carol", 10000);
        const auto otherLine = [&] {
            const QList<ActiveCall> lines = call.colleague->lines();
            const auto found = std::find_if(
                lines.cbegin(), lines.cend(), [&](const ActiveCall &line) { return line.id == toOther; });
            return found == lines.cend() ? std::nullopt : std::optional<ActiveCall>(*found);
        };
        if (other) {
            // In the consultation's place, before the second call; that one live as it was.
            QCOMPARE(call.colleague->line(0)->id, id);
            QCOMPARE(otherLine()->state, CallState::confirmed);
        }

        // Some seconds of the call: the customer hears nothing of the colleague, nor the customer and the second
        // party each other, while the second party still hears the colleague.
        const qint64 customerMark = call.customer->mark();
        const qint64 otherMark = other ? other->mark() : 0;
        if (other) {
            QTRY_VERIFY_WITH_TIMEOUT(other->hears(1320, otherMark), 10000);
        }
        QVERIFY(!QTest::qWaitFor(
            [&] {
                return heardAnywhere(*call.customer, 1320, customerMark)
                    || (other
                        && (heardAnywhere(*call.customer, 1760, customerMark) || heardAnywhere(*other, 880, otherMark)));
            },
            5000));
        QVERIFY(!heardAnywhere(*call.customer, 1320, customerMark));

        // The colleague resumes the customer (the second call held first, as a swap does): now they hear each other.
        if (other) {
            QVERIFY(!finish(call.colleague->engine->setHold(toOther, true)));
            QTRY_VERIFY_WITH_TIMEOUT(otherLine() && otherLine()->state == CallState::held, 10000);
        }
        QVERIFY(!finish(call.colleague->engine->setHold(id, false)));
        QTRY_VERIFY_WITH_TIMEOUT(takenOver() && takenOver()->state == CallState::confirmed, 10000);
        const qint64 resumed = call.customer->mark();
        QTRY_VERIFY_WITH_TIMEOUT(call.customer->hears(1320, resumed), 10000);
        const qint64 colleagueMark = call.colleague->mark();
        QTRY_VERIFY_WITH_TIMEOUT(call.colleague->hears(880, colleagueMark), 10000);
        if (other) {
            QVERIFY(!heardAnywhere(*other, 880, otherMark));
        }
    }

    // The call ends while the transfer is under way. A transferee that ends it has reached the target, final report
    // or not; a user who hangs up meanwhile is told nothing more about it.
    void callEndingWhileTransferring_data()
    {
        QTest::addColumn<bool>("transfereeHangsUp");
        QTest::newRow("transferee hangs up without a final report") << true;
        QTest::newRow("user hangs up") << false;
    }
    void callEndingWhileTransferring()
    {
        QFETCH(bool, transfereeHangsUp);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &call = pbx.first;
        EngineParty &alice = *pbx.alice;
        const QString id = QString::fromLatin1(call.callId);

        Running transferring(alice.engine->blindTransfer(id, QStringLiteral("carol")));
        const auto refer = pbx.nextRefer(call, 0);
        QVERIFY(refer);
        QCOMPARE(kit::sip::NameAddr::parse(refer->header("Refer-To")).uri, QStringLiteral("sip:carol@localhost"));
        QVERIFY(!transferring.done()); // not done before the far end answered
        pbx.peer.send(responseTo(*refer, 202, "Accepted"));
        QTRY_VERIFY_WITH_TIMEOUT(transferring.done(), 5000);
        QVERIFY(!transferring.failure());
        QCOMPARE(alice.line()->state, CallState::transferring);
        pbx.peer.send(referNotify(call, *refer, "active;expires=60", "SIP/2.0 100 Trying"));
        QVERIFY(pbx.settled(call));
        QCOMPARE(alice.line()->state, CallState::transferring);
        QVERIFY(alice.transfers.isEmpty());

        if (transfereeHangsUp) {
            pbx.peer.send(pbxRequest(call, "BYE"));
        } else {
            QVERIFY(!finish(alice.engine->hangup(id)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(alice.lines().isEmpty(), 5000);
        QVERIFY(pbx.settled(call));
        if (transfereeHangsUp) {
            QCOMPARE(alice.transfers.size(), 1);
            QCOMPARE(alice.transfers.first().outcome, TransferOutcome::transferred);
            QVERIFY(!alice.lineAfter(alice.transfers.first()));
        } else {
            QVERIFY(alice.transfers.isEmpty());
        }
        QCOMPARE(requests(pbx.peer, "BYE", call.callId).size(), transfereeHangsUp ? 0 : 1);
    }

    // The report subscription ends by its own expiry with no outcome: the call stays as it is, and a report that
    // comes later is refused and changes nothing.
    void subscriptionExpiringWithoutOutcome_data()
    {
        QTest::addColumn<QByteArray>("acceptance");
        QTest::addColumn<QByteArray>("firstReport");
        QTest::addColumn<int>("expiresAfterMs");
        QTest::newRow("the report names 3 s") << QByteArray() << QByteArray("active;expires=3") << 2500;
        QTest::newRow("the acceptance names 3 s") << QByteArray("Expires: 3") << QByteArray() << 2500;
        QTest::newRow("the far end says it ran out") << QByteArray() << QByteArray("terminated;reason=timeout") << 0;
    }
    void subscriptionExpiringWithoutOutcome()
    {
        QFETCH(QByteArray, acceptance);
        QFETCH(QByteArray, firstReport);
        QFETCH(int, expiresAfterMs);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &call = pbx.first;
        EngineParty &alice = *pbx.alice;
        const QString id = QString::fromLatin1(call.callId);

        Running outcome(alice.engine->blindTransfer(id, QStringLiteral("carol")));
        const auto refer = pbx.nextRefer(call, 0);
        QVERIFY(refer);
        pbx.peer.send(responseTo(*refer, 202, "Accepted", acceptance));
        QElapsedTimer accepted;
        accepted.start();
        if (!firstReport.isEmpty()) {
            pbx.peer.send(referNotify(call, *refer, firstReport, "SIP/2.0 100 Trying"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done(), 5000);
        QVERIFY(!outcome.failure());
        QTRY_VERIFY_WITH_TIMEOUT(!alice.transfers.isEmpty(), 10000);
        QVERIFY2(accepted.elapsed() >= expiresAfterMs, qPrintable(QString::number(accepted.elapsed())));
        QCOMPARE(alice.transfers.size(), 1);
        QCOMPARE(alice.transfers.first().outcome, TransferOutcome::unreported);
        QCOMPARE(alice.statesOf(id),
            (QList<CallState> {
                CallState::incoming, CallState::confirmed, CallState::transferring, CallState::confirmed}));
        QTRY_VERIFY(alice.published.size() > alice.transfers.first().publishedBefore);
        QCOMPARE(alice.lineAfter(alice.transfers.first())->state, CallState::confirmed);

        // The far end reaches the target after all: its report is refused and the call is not ended.
        pbx.peer.send(referNotify(call, *refer, "terminated;reason=noresource", "SIP/2.0 200 OK"));
        QVERIFY(pbx.settled(call));
        QVERIFY(pbx.peer.response(QString::fromLatin1(call.callId), 481).has_value());
        QCOMPARE(pbx.peer.response(QString::fromLatin1(call.callId), 481)->cseqMethod(), QStringLiteral("NOTIFY"));
        QVERIFY(requests(pbx.peer, "BYE", call.callId).isEmpty());
        QCOMPARE(alice.transfers.size(), 1);
        QCOMPARE(alice.lines().size(), 1);
        QCOMPARE(alice.line()->state, CallState::confirmed);
        // The user can still hang up, and can transfer again.
        QVERIFY(!finish(alice.engine->hangup(id)));
        QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "BYE", call.callId).isEmpty(), 5000);
    }

    // However long the far end says it will report, the transfer stays under way until it does, and the expiry is
    // still kept (a timer refused for its length would never end the wait).
    void aLongSubscriptionKeepsTheTransferUnderWay()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Tt]imer")));
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &call = pbx.first;
        EngineParty &alice = *pbx.alice;
        Running outcome(alice.engine->blindTransfer(QString::fromLatin1(call.callId), QStringLiteral("carol")));
        const auto refer = pbx.nextRefer(call, 0);
        QVERIFY(refer);
        pbx.peer.send(responseTo(*refer, 202, "Accepted", "Expires: 3000000"));
        pbx.peer.send(referNotify(call, *refer, "active;expires=3000000", "SIP/2.0 100 Trying"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done(), 5000);
        QVERIFY(pbx.settled(call));
        QTest::qWait(1000);
        QVERIFY(alice.transfers.isEmpty());
        QCOMPARE(alice.line()->state, CallState::transferring);
        pbx.peer.send(referNotify(call, *refer, "terminated;reason=noresource", "SIP/2.0 200 OK"));
        QTRY_VERIFY_WITH_TIMEOUT(!alice.transfers.isEmpty(), 5000);
        QCOMPARE(alice.transfers.first().outcome, TransferOutcome::transferred);
    }

    // A far end that refused the Replaces REFER itself has done nothing: the party is sent to the consulted number
    // with a plain REFER, and that transfer's outcome is reported.
    void attendedTransferRefusedOutrightFallsBackToPlainRefer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("501 Not Implemented") << 501;
        QTest::newRow("420 Bad Extension") << 420;
        QTest::newRow("403 Forbidden") << 403;
    }
    void attendedTransferRefusedOutrightFallsBackToPlainRefer()
    {
        QFETCH(int, status);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &customer = pbx.first;
        EngineParty &alice = *pbx.alice;
        PbxCall consultation = pbx.call("pbx-call-2", "201");
        QVERIFY(alice.lineIs(CallState::confirmed, 0) && alice.lineIs(CallState::confirmed, 1));
        const QString id = QString::fromLatin1(customer.callId);

        Running outcome(alice.engine->attendedTransfer(id, QString::fromLatin1(consultation.callId)));
        const auto replacing = pbx.nextRefer(customer, 0);
        QVERIFY(replacing);
        const QString replacingTo = kit::sip::NameAddr::parse(replacing->header("Refer-To")).uri;
        QVERIFY2(
            replacingTo.startsWith(QStringLiteral("sip:201@localhost?Replaces=pbx-call-2")), qPrintable(replacingTo));
        pbx.peer.send(responseTo(*replacing, status, "Refused"));

        const auto plain = pbx.nextRefer(customer, 1);
        QVERIFY(plain);
        QCOMPARE(kit::sip::NameAddr::parse(plain->header("Refer-To")).uri, QStringLiteral("sip:201@localhost"));
        QVERIFY(!outcome.done());
        pbx.peer.send(responseTo(*plain, 202, "Accepted"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done(), 5000);
        QVERIFY2(!outcome.failure(), qPrintable(failureText(outcome.failure())));
        QCOMPARE(alice.line(0)->state, CallState::transferring);
        pbx.peer.send(referNotify(customer, *plain, "active;expires=60", "SIP/2.0 100 Trying"));
        pbx.peer.send(referNotify(customer, *plain, "terminated;reason=noresource", "SIP/2.0 200 OK"));
        QTRY_VERIFY_WITH_TIMEOUT(!alice.transfers.isEmpty(), 5000);
        QCOMPARE(alice.transfers.first().outcome, TransferOutcome::transferred);
        QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "BYE", customer.callId).isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(alice.lines().size(), 1, 5000);
        QCOMPARE(alice.line()->id, QString::fromLatin1(consultation.callId));
        QCOMPARE(requests(pbx.peer, "REFER", customer.callId).size(), 2);
    }

    // Once the far end accepted the Replaces REFER it may have acted: a failure it reports afterwards sends no second
    // transfer, and the held line is held again. The failed attempt leaves nothing behind for a later transfer.
    void attendedTransferFailingAfterAcceptanceDoesNotFallBack_data()
    {
        QTest::addColumn<QByteArray>("subscriptionState");
        QTest::addColumn<QByteArray>("sipfrag");
        QTest::newRow("failure reported")
            << QByteArray("terminated;reason=noresource") << QByteArray("SIP/2.0 503 Service Unavailable");
        QTest::newRow("report ended without a final status")
            << QByteArray("terminated;reason=rejected") << QByteArray("SIP/2.0 100 Trying");
    }
    void attendedTransferFailingAfterAcceptanceDoesNotFallBack()
    {
        QFETCH(QByteArray, subscriptionState);
        QFETCH(QByteArray, sipfrag);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &customer = pbx.first;
        EngineParty &alice = *pbx.alice;
        const QString id = QString::fromLatin1(customer.callId);
        Running holding(alice.engine->setHold(id, true));
        QTRY_VERIFY_WITH_TIMEOUT(requests(pbx.peer, "INVITE", customer.callId).size() == 1, 5000);
        pbx.peer.send(responseTo(requests(pbx.peer, "INVITE", customer.callId).first(), 200, "OK", {}, kPbxOffer));
        QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::held), 5000);
        PbxCall consultation = pbx.call("pbx-call-2", "201");
        QVERIFY(alice.lineIs(CallState::confirmed, 1));

        Running outcome(alice.engine->attendedTransfer(id, QString::fromLatin1(consultation.callId)));
        const auto replacing = pbx.nextRefer(customer, 0);
        QVERIFY(replacing);
        pbx.peer.send(responseTo(*replacing, 202, "Accepted"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done(), 5000);
        QVERIFY2(!outcome.failure(), qPrintable(failureText(outcome.failure())));
        QCOMPARE(alice.line(0)->state, CallState::transferring);
        pbx.peer.send(referNotify(customer, *replacing, subscriptionState, sipfrag));
        QTRY_VERIFY_WITH_TIMEOUT(!alice.transfers.isEmpty(), 5000);
        QCOMPARE(alice.transfers.first().outcome, TransferOutcome::failed);
        QVERIFY(pbx.settled(customer));
        QCOMPARE(requests(pbx.peer, "REFER", customer.callId).size(), 1);
        QCOMPARE(alice.statesOf(id),
            (QList<CallState> {
                CallState::incoming, CallState::confirmed, CallState::held, CallState::transferring, CallState::held}));
        QCOMPARE(alice.lineAfter(alice.transfers.first())->state, CallState::held);
        QCOMPARE(alice.lines().size(), 2);
        QVERIFY(alice.lineIs(CallState::confirmed, 1));
        QVERIFY(requests(pbx.peer, "BYE", customer.callId).isEmpty());

        // A blind transfer of the same call afterwards moves that call only: the consultation stays up.
        Running blind(alice.engine->blindTransfer(id, QStringLiteral("300")));
        const auto plain = pbx.nextRefer(customer, 1);
        QVERIFY(plain);
        QCOMPARE(kit::sip::NameAddr::parse(plain->header("Refer-To")).uri, QStringLiteral("sip:300@localhost"));
        pbx.peer.send(responseTo(*plain, 202, "Accepted"));
        pbx.peer.send(referNotify(customer, *plain, "terminated;reason=noresource", "SIP/2.0 200 OK"));
        QTRY_COMPARE_WITH_TIMEOUT(alice.transfers.size(), 2, 5000);
        QCOMPARE(alice.transfers.last().outcome, TransferOutcome::transferred);
        QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "BYE", customer.callId).isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(alice.lines().size(), 1, 5000);
        QVERIFY(pbx.settled(consultation));
        QVERIFY(requests(pbx.peer, "BYE", consultation.callId).isEmpty());
        QCOMPARE(alice.line()->id, QString::fromLatin1(consultation.callId));
        QVERIFY(alice.lineIs(CallState::confirmed));
    }

    // A Replaces REFER that could not be sent at all says so, not what an earlier transfer of the call was told.
    void attendedTransferNotSentNamesNoOlderStatus()
    {
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &customer = pbx.first;
        EngineParty &alice = *pbx.alice;
        const QString id = QString::fromLatin1(customer.callId);
        Running outcome(alice.engine->blindTransfer(id, QStringLiteral("carol")));
        const auto refused = pbx.nextRefer(customer, 0);
        QVERIFY(refused);
        pbx.peer.send(responseTo(*refused, 603, "Decline"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done(), 5000);
        QCOMPARE(failureText(outcome.failure()), QStringLiteral("transfer_refused"));
        QVERIFY(CrashReporter::readRecent().contains(QStringLiteral("REFER a sip:carol@localhost (603)")));
        QCOMPARE(alice.line()->state, CallState::confirmed);
        QVERIFY(alice.transfers.isEmpty());

        // The consultation still rings: nothing can replace it yet.
        PbxCall consultation = pbx.call("pbx-call-2", "201", false);
        QVERIFY(alice.lineIs(CallState::incoming, 1));
        const std::exception_ptr failure
            = finish(alice.engine->attendedTransfer(id, QString::fromLatin1(consultation.callId)), 5000);
        QCOMPARE(failureText(failure), QStringLiteral("transfer_refused"));
        const QString log = CrashReporter::readRecent();
        const QString last = log.mid(log.lastIndexOf(QStringLiteral("REFER a "))).section('\n', 0, 0);
        QVERIFY2(last.startsWith(QStringLiteral("REFER a sip:201@localhost (no enviado)")), qPrintable(last));
        QCOMPARE(alice.engine->userAgent()->call(id)->referStatus(), 0);
        QVERIFY(pbx.settled(customer));
        QCOMPARE(requests(pbx.peer, "REFER", customer.callId).size(), 1);
        QCOMPARE(alice.line()->state, CallState::confirmed);
    }
};

QTEST_GUILESS_MAIN(TestSipUaEngineCall)
#include "tst_sip_ua_engine_call.moc"
