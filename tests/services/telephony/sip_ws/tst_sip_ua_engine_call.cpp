#include "engine_party.h"
#include "kit/sip_ws/webrtc_media.h"
#include "services/observability/crash_reporter.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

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

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(kit::sip::WebRtcMedia::initialize(&error), qPrintable(error));
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
        KamailioWss::Options options;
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

    void blindTransfer()
    {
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
        QObject::connect(
            carol->engine.get(), &TelephonyEngine::callsChanged, this, [&carol](const QList<ActiveCall> &calls) {
                for (const ActiveCall &call : calls) {
                    if (call.state == CallState::incoming) {
                        auto answering = carol->engine->answer(call.id);
                    }
                }
            });

        QVERIFY(!finish(bob->engine->blindTransfer(id, QStringLiteral("carol"))));
        // bob leaves; alice is now talking to carol.
        QTRY_VERIFY_WITH_TIMEOUT(bob->lines().isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().size() == 1 && alice->lineIs(CallState::confirmed)
                && alice->line()->remoteNumber == QLatin1String("carol"),
            15000);
        QTRY_VERIFY_WITH_TIMEOUT(carol->lineIs(CallState::confirmed), 5000);
        QCOMPARE(carol->line()->remoteNumber, QStringLiteral("alice"));
        const qint64 carolMark = carol->mark();
        QTRY_VERIFY_WITH_TIMEOUT(carol->hears(440, carolMark), 10000);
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
        connectCall(*alice, *bob, toBob);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(!finish(alice->engine->setHold(toBob, true)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::held), 10000);
        QString toCarol;
        connectCall(*alice, *carol, toCarol);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(alice->lines().size(), 2);

        QVERIFY(!finish(alice->engine->attendedTransfer(toBob, toCarol)));
        // bob's call replaces the consultation at carol's end; alice drops out of both.
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().isEmpty(), 15000);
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
};

QTEST_GUILESS_MAIN(TestSipUaEngineCall)
#include "tst_sip_ua_engine_call.moc"
