#include "services/telephony/call_controller.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/demo_client.h"
#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_peer.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/sipp_peer.h"
#include "support/sip/tone_analysis.h"
#include "support/standin_wait.h"

#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace tervanis;
using namespace tervanis::test;

namespace {

constexpr int kColleagueHz = 1000;
constexpr int kAgentHz = 600;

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
        m_bed.reset();
    }

    void attendedTransferIsTakenOverWithoutRinging()
    {
        QString error;
        m_customer.setExtraArguments({QStringLiteral("-rtp_echo"), QStringLiteral("-timeout"), QStringLiteral("90s")});
        QVERIFY2(m_customer.start(m_bed->path(), QStringLiteral("uac_attended_customer.xml"), findFreePorts(1),
                     QStringLiteral("127.0.0.1:%1").arg(m_bed->kamailio().udpPort()),
                     {{QStringLiteral("AGENT"), QStringLiteral("bob")}}, &error),
            qPrintable(error));

        // The agent takes the customer's call and hears itself said back.
        QTRY_VERIFY_WITH_TIMEOUT(!m_agent->incomingCallIds().isEmpty(), 15000);
        const int customer = m_agent->incomingCallIds().constFirst();
        QCOMPARE(m_agent->call(QStringLiteral("answer"), {QString::number(customer)}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_agent->hasEvent(kCallState, customer, kConfirmed), 10000);
        const qint64 agentMark = fileSize(m_agentHeard);
        QTRY_VERIFY_WITH_TIMEOUT(hearsTone(m_agentHeard, agentMark, kAgentHz), 10000);

        // Holds it and consults the colleague, who answers as the incoming box's Accept does.
        QCOMPARE(m_agent->call(QStringLiteral("hold"), {QString::number(customer), QStringLiteral("1")}), 0);
        const int consultation = m_agent->call(QStringLiteral("call"), {QStringLiteral("alice")});
        QVERIFY(consultation >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(onlyLine() && onlyLine()->state == CallState::incoming, 10000);
        const QString consulted = onlyLine()->id;
        QVERIFY(finished(controller().accept()));
        QTRY_VERIFY_WITH_TIMEOUT(onlyLine() && onlyLine()->state == CallState::confirmed, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_agent->hasEvent(kCallState, consultation, kConfirmed), 10000);
        QList<QList<ActiveCall>> published;
        connect(m_engine.get(), &TelephonyEngine::callsChanged, this,
            [&published](const QList<ActiveCall> &lines) { published.append(lines); });

        // One press of the transfer.
        QCOMPARE(m_agent->call(QStringLiteral("attended"), {QString::number(customer), QString::number(consultation)}),
            0);

        // The colleague's phone: the customer's call is the one line, answered, and the current one.
        QTRY_VERIFY2_WITH_TIMEOUT(onlyLine() && onlyLine()->id != consulted, qPrintable(describe(m_engine->calls())), 15000);
        const ActiveCall taken = *onlyLine();
        QCOMPARE(taken.state, CallState::confirmed);
        QCOMPARE(taken.direction, CallDirection::inbound);
        QCOMPARE(taken.remoteName, QStringLiteral("Cliente"));
        QCOMPARE(taken.remoteNumber, QStringLiteral("sipp"));
        QCOMPARE(controller().state()->id, taken.id);
        // Nothing rang on the way.
        QVERIFY(!published.isEmpty());
        for (const QList<ActiveCall> &lines : std::as_const(published)) {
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

        // The colleague and the customer hear each other: the colleague's voice comes back from the customer.
        const qint64 colleagueMark = fileSize(m_colleagueHeard);
        QTRY_VERIFY_WITH_TIMEOUT(hearsTone(m_colleagueHeard, colleagueMark, kColleagueHz), 10000);
        QVERIFY(finished(controller().hangup()));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->calls().isEmpty(), 10000);
        QCOMPARE(m_container->read(pendingWrapUpProvider), std::optional(QStringLiteral("sipp")));
        QCOMPARE(m_customer.waitForExit(20000), 0);
        // The customer's call to the colleague was answered with no ringing in between.
        const QString toColleague = m_customer.messages().section(QStringLiteral("Replaces:"), 1);
        QVERIFY(!toColleague.isEmpty());
        QVERIFY2(!toColleague.contains(QStringLiteral("SIP/2.0 180")), qPrintable(toColleague.left(3000)));
    }

private:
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
