#include "kit/sip_ws/sdp_adapter.h"
#include "kit/sip_ws/webrtc_media.h"
#include "scripted_pbx.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tervanis;
using namespace tervanis::test;

namespace {

using kit::sip::SipCall;

// The engine's final answers to that call's INVITE with the given CSeq, in the order they went out.
QList<int> finalAnswers(const RawSipPeer &peer, const QByteArray &callId, int cseq = 1)
{
    QList<int> found;
    for (const SipMessage &m : peer.received) {
        if (!m.isRequest() && m.status() >= 200 && m.callId() == QLatin1String(callId) && m.cseqMethod() == u"INVITE"
            && m.cseq() == quint32(cseq)) {
            found << m.status();
        }
    }
    return found;
}

int ringingAnswers(const RawSipPeer &peer, const QByteArray &callId)
{
    int count = 0;
    for (const SipMessage &m : peer.received) {
        count += !m.isRequest() && m.status() == 180 && m.callId() == QLatin1String(callId) ? 1 : 0;
    }
    return count;
}

// The lines of one published list that are live (confirmed), leaving out the one given.
qsizetype liveLines(const QList<ActiveCall> &lines, const QString &except = {})
{
    return std::count_if(lines.cbegin(), lines.cend(),
        [&](const ActiveCall &line) { return line.state == CallState::confirmed && line.id != except; });
}

SipCall::State stackState(const EngineParty &party, const QByteArray &callId)
{
    const SipCall *call = party.engine->userAgent()->call(QString::fromLatin1(callId));
    return call ? call->state() : SipCall::State::Ended;
}

// The engine's re-INVITEs on that call (in-dialog INVITEs), answered or not.
QList<SipMessage> reinvites(const RawSipPeer &peer, const QByteArray &callId)
{
    QList<SipMessage> found;
    for (const SipMessage &m : requests(peer, "INVITE", callId)) {
        if (!kit::sip::NameAddr::parse(m.header("To")).param("tag").isEmpty()) {
            found << m;
        }
    }
    return found;
}

} // namespace

// Calls taken over by an INVITE with Replaces, and INVITEs repeated after our final answer, against a PBX that the
// test plays over a real secure WebSocket: what the far ends are told and which lines the engine publishes over time.
class TestSipUaEngineTakeoverCall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(kit::sip::WebRtcMedia::initialize(&error), qPrintable(error));
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup() { SipCall::delayMediaAnswersForTests(std::chrono::milliseconds(0)); }

    // The line being taken over ends while the answer of the replacing INVITE is prepared (a media answer 300 ms
    // late, or the hold of another line still out): there is nothing left to take over, so the INVITE gets 603 and
    // no line comes up. A second replacing INVITE for a dialog whose takeover is under way gets 603 too.
    void takeoverOfALineThatEnds_data()
    {
        QTest::addColumn<QString>("race");
        QTest::addColumn<QList<int>>("answers"); // to the replacing INVITEs, in order
        QTest::newRow("replaced line hung up here during a 300 ms media answer") << "hangup" << QList<int> {603};
        QTest::newRow("replaced line ended by its far end's BYE during a 300 ms media answer")
            << "bye" << QList<int> {603};
        QTest::newRow("replaced line ended by its far end's BYE while another line's hold is out")
            << "bye during hold" << QList<int> {603};
        QTest::newRow("two replacing INVITEs during a 300 ms media answer") << "twice" << QList<int> {200, 603};
    }
    void takeoverOfALineThatEnds()
    {
        QFETCH(QString, race);
        QFETCH(QList<int>, answers);
        SipCall::delayMediaAnswersForTests(std::chrono::milliseconds(300));
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        EngineParty &alice = *pbx.alice;
        // The line taken over: the PBX's first call, or a second one beside it (whose takeover holds the first).
        PbxCall replaced = pbx.first;
        if (race == "bye during hold") {
            replaced = pbx.call("pbx-call-2", "201");
            QVERIFY(alice.lineIs(CallState::confirmed, 1));
        }
        const QString replacedId = QString::fromLatin1(replaced.callId);

        QList<PbxCall> replacing;
        replacing.append({"pbx-call-replacing-0", "202", {}, 0});
        pbx.sendReplacing(replacing.first(), replacesOf(replaced));
        QTRY_COMPARE_WITH_TIMEOUT(stackState(alice, replacing.first().callId), SipCall::State::Answering, 5000);
        if (race == "hangup") {
            QVERIFY(!finish(alice.engine->hangup(replacedId)));
        } else if (race == "bye") {
            pbx.peer.send(pbxRequest(replaced, "BYE"));
        } else if (race == "bye during hold") {
            QTRY_VERIFY_WITH_TIMEOUT(!reinvites(pbx.peer, pbx.first.callId).isEmpty(), 5000);
            pbx.peer.send(pbxRequest(replaced, "BYE"));
            QTRY_COMPARE_WITH_TIMEOUT(stackState(alice, replaced.callId), SipCall::State::Ended, 5000);
            pbx.reinviteAnswer = 200; // the hold goes through after the line ended
        } else if (race == "twice") {
            replacing.append({"pbx-call-replacing-1", "203", {}, 0});
            pbx.sendReplacing(replacing.last(), replacesOf(replaced));
        }

        for (qsizetype i = 0; i < answers.size(); ++i) {
            const auto answer = pbx.finalAnswer(replacing.at(i), QStringLiteral("INVITE"), 10000);
            QVERIFY2(answer, qPrintable(QStringLiteral("no answer to INVITE %1").arg(i)));
            QCOMPARE(answer->status(), answers.at(i));
            QVERIFY(!pbx.peer.response(QString::fromLatin1(replacing.at(i).callId), 180));
            if (answer->status() == 200) {
                replacing[i].toTag = kit::sip::NameAddr::parse(answer->header("To")).param("tag").toUtf8();
                pbx.peer.send(pbxRequest(replacing[i], "ACK"));
            }
        }

        // The lines once every answer is in: the one that took over, when any did, and the others as they were.
        const bool taken = answers.first() == 200;
        const QString taker = QString::fromLatin1(replacing.first().callId);
        const QStringList expected = taken ? QStringList {taker}
            : race == "bye during hold"    ? QStringList {QString::fromLatin1(pbx.first.callId)}
                                           : QStringList {};
        const auto ids = [&] {
            QStringList found;
            for (const ActiveCall &line : alice.lines()) {
                found << line.id;
            }
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(ids(), expected, 10000);
        PbxCall probe {"pbx-probe", "100", {}, 0};
        QVERIFY(pbx.settled(probe));
        QVERIFY(!QTest::qWaitFor([&] { return ids() != expected; }, 1000));
        if (taken) {
            QCOMPARE(alice.lines().first().state, CallState::confirmed);
        }
        // The line that could not take over was never shown, and no published list held a live call beside the one
        // that took over.
        for (qsizetype i = taken ? 1 : 0; i < replacing.size(); ++i) {
            QVERIFY(alice.statesOf(QString::fromLatin1(replacing.at(i).callId)).isEmpty());
        }
        for (const QList<ActiveCall> &lines : std::as_const(alice.published)) {
            QVERIFY(liveLines(lines, replacedId) <= 1);
        }
        const QList<SipCall *> calls = alice.engine->userAgent()->calls();
        QCOMPARE(std::count_if(calls.cbegin(), calls.cend(),
                     [](SipCall *call) { return call->state() == SipCall::State::Confirmed; }),
            expected.size());
    }

    // A final answer to an INVITE is remembered as its transaction remembers it: the same INVITE again (Call-ID,
    // branch and From tag), after the call it made is gone, gets a refusal again, or nothing after a 2xx (the
    // transaction absorbs it), and never rings.
    void repeatedInviteAfterTheFinalAnswer_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("answers"); // final answers to the INVITE once it came again
        QTest::newRow("refused while ringing (486)") << "refused" << 486 << QList<int> {486, 486};
        QTest::newRow("offer without audio (488)") << "no audio" << 488 << QList<int> {488, 488};
        QTest::newRow("answered (200), then ended by the PBX") << "answered" << 200 << QList<int> {200};
    }
    void repeatedInviteAfterTheFinalAnswer()
    {
        QFETCH(QString, shape);
        QFETCH(int, answer);
        QFETCH(QList<int>, answers);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        EngineParty &alice = *pbx.alice;
        PbxCall call {"pbx-call-2", "201", {}, 0};
        const QByteArray offer
            = shape == "no audio" ? QByteArray(kPbxOffer).replace("m=audio", "m=video") : kPbxOffer;
        PbxCall again = call; // the same INVITE: CSeq 1 and the same branch
        const QByteArray invite = pbxRequest(again, "INVITE", {}, offer, "application/sdp");
        pbx.peer.send(invite);
        if (shape == "refused") {
            QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::incoming, 1), 5000);
            QVERIFY(!finish(alice.engine->hangup(QString::fromLatin1(call.callId))));
        } else if (shape == "answered") {
            QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::incoming, 1), 5000);
            QVERIFY(!finish(alice.engine->answer(QString::fromLatin1(call.callId))));
        }
        QTRY_COMPARE_WITH_TIMEOUT(finalAnswers(pbx.peer, call.callId), QList<int> {answer}, 10000);
        call.cseq = 1;
        call.toTag = kit::sip::NameAddr::parse(pbx.peer.response(QString::fromLatin1(call.callId), answer)->header("To"))
                         .param("tag")
                         .toUtf8();
        if (shape == "answered") {
            pbx.peer.send(pbxRequest(call, "ACK"));
            QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::confirmed, 1), 5000);
            pbx.peer.send(pbxRequest(call, "BYE"));
        }
        const int rings = ringingAnswers(pbx.peer, call.callId);
        // The call object is gone: only the answer's memory knows the transaction.
        QTRY_VERIFY_WITH_TIMEOUT(!alice.engine->userAgent()->call(QString::fromLatin1(call.callId)), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(alice.lines().size(), 1, 5000);
        const qsizetype publishedBefore = alice.published.size();

        pbx.peer.send(invite);
        QTRY_COMPARE_WITH_TIMEOUT(finalAnswers(pbx.peer, call.callId), answers, 5000);
        QVERIFY(pbx.settled(pbx.first));
        QVERIFY(!QTest::qWaitFor(
            [&] { return ringingAnswers(pbx.peer, call.callId) > rings || alice.published.size() > publishedBefore; },
            1000));
        QCOMPARE(finalAnswers(pbx.peer, call.callId), answers);
        for (qsizetype i = publishedBefore; i < alice.published.size(); ++i) {
            QCOMPARE(alice.published.at(i).size(), 1);
        }
        QCOMPARE(alice.lines().size(), 1);
        QCOMPARE(alice.lines().first().id, QString::fromLatin1(pbx.first.callId));
        QVERIFY(requests(pbx.peer, "BYE", call.callId).isEmpty());
    }

    // A live takeover holds the other lines first; a line whose resume is still out is held once the resume is
    // answered, so that when every answer is in exactly one line is live. A line taken over held is held in every
    // list published and leaves the resumed line as it is.
    void takeoverWhileAResumeIsOut_data()
    {
        QTest::addColumn<bool>("replacedHeld");
        QTest::addColumn<int>("resumeAnswer");
        QTest::addColumn<CallState>("taken");
        QTest::addColumn<CallState>("other");
        QTest::newRow("live takeover, the resume accepted") << false << 200 << CallState::confirmed << CallState::held;
        QTest::newRow("live takeover, the resume refused") << false << 488 << CallState::confirmed << CallState::held;
        QTest::newRow("held takeover, the resume accepted") << true << 200 << CallState::held << CallState::confirmed;
    }
    void takeoverWhileAResumeIsOut()
    {
        QFETCH(bool, replacedHeld);
        QFETCH(int, resumeAnswer);
        QFETCH(CallState, taken);
        QFETCH(CallState, other);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        EngineParty &alice = *pbx.alice;
        const QString firstId = QString::fromLatin1(pbx.first.callId);
        PbxCall consultation = pbx.call("pbx-call-2", "201");
        QVERIFY(alice.lineIs(CallState::confirmed, 1));
        pbx.reinviteAnswer = 200;
        {
            Running holding(alice.engine->setHold(firstId, true));
            QTRY_VERIFY_WITH_TIMEOUT((pbx.answerReinvites(), alice.lineIs(CallState::held, 0)), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(holding.done(), 5000);
        }
        if (replacedHeld) {
            Running holding(alice.engine->setHold(QString::fromLatin1(consultation.callId), true));
            QTRY_VERIFY_WITH_TIMEOUT((pbx.answerReinvites(), alice.lineIs(CallState::held, 1)), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(holding.done(), 5000);
        }
        // The user resumes the first line; its re-INVITE stays unanswered for now.
        pbx.reinviteAnswer = 0;
        const qsizetype before = reinvites(pbx.peer, pbx.first.callId).size();
        Running resuming(alice.engine->setHold(firstId, false));
        QTRY_COMPARE_WITH_TIMEOUT(reinvites(pbx.peer, pbx.first.callId).size(), before + 1, 5000);
        const SipMessage resume = reinvites(pbx.peer, pbx.first.callId).last();

        PbxCall replacing {"pbx-call-replacing", "202", {}, 0};
        const QString id = QString::fromLatin1(replacing.callId);
        pbx.sendReplacing(replacing, replacesOf(consultation));
        QTRY_COMPARE_WITH_TIMEOUT(stackState(alice, replacing.callId), SipCall::State::Answering, 5000);
        pbx.peer.send(resumeAnswer == 200 ? responseTo(resume, 200, "OK", {}, kPbxOffer)
                                          : responseTo(resume, resumeAnswer, "Not Acceptable Here"));
        pbx.reinviteAnswer = 200;
        const auto answer = pbx.finalAnswer(replacing, QStringLiteral("INVITE"), 10000);
        QVERIFY(answer);
        QCOMPARE(answer->status(), 200);
        replacing.toTag = kit::sip::NameAddr::parse(answer->header("To")).param("tag").toUtf8();
        pbx.peer.send(pbxRequest(replacing, "ACK"));
        QVERIFY(resuming.done() || QTest::qWaitFor([&] { return resuming.done(); }, 5000));

        // Every answer in: the line that took over and the first, one of them live, and it stays so.
        const auto settledAs = [&] {
            return alice.lines().size() == 2 && alice.line(1)->id == id && alice.line(1)->state == taken
                && alice.line(0)->state == other;
        };
        QTRY_VERIFY_WITH_TIMEOUT((pbx.answerReinvites(), settledAs()), 10000);
        QVERIFY(pbx.settled(replacing));
        QVERIFY(!QTest::qWaitFor([&] { return (pbx.answerReinvites(), !settledAs()); }, 1000));
        QCOMPARE(liveLines(alice.lines()), 1);
        QCOMPARE(alice.statesOf(id), QList<CallState> {taken});
        // From the new line's first showing on, never two live lines besides the one it replaced.
        const QString consultationId = QString::fromLatin1(consultation.callId);
        bool shown = false;
        for (const QList<ActiveCall> &lines : std::as_const(alice.published)) {
            shown = shown || std::any_of(lines.cbegin(), lines.cend(), [&](const ActiveCall &l) { return l.id == id; });
            if (shown) {
                QVERIFY(liveLines(lines, consultationId) <= 1);
            }
        }
        QCOMPARE(kit::sip::sdp::direction(answer->body()),
            taken == CallState::held ? kit::sip::sdp::Direction::SendOnly : kit::sip::sdp::Direction::SendRecv);
        const QList<SipCall *> calls = alice.engine->userAgent()->calls();
        QCOMPARE(std::count_if(calls.cbegin(), calls.cend(),
                     [](SipCall *call) { return call->state() == SipCall::State::Confirmed && !call->isHeld(); }),
            1);
    }
};

QTEST_GUILESS_MAIN(TestSipUaEngineTakeoverCall)
#include "tst_sip_ua_engine_takeover_call.moc"
