/*
 * Runs repository implementations through references to their abstract contracts, the way a
 * consumer would use them. Two small doubles override the coroutine methods and note their
 * arguments, and the test then compares these notes and the returned values with what it passed
 * in. The main point is the default arguments: they belong to the contract, so a call that leaves
 * them out has to go through the contract type.
 */
#include <QTest>

#include "domain/contracts/agent_repository.h"
#include "domain/contracts/auth_repository.h"
#include "domain/contracts/call_recordings_repository.h"
#include "domain/contracts/recording_repository.h"
#include "domain/contracts/repositories.h"
#include "domain/contracts/voicemail_repository.h"
#include "domain/contracts/wrapup_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

using namespace tervanis;

namespace {

// Stand-ins that record what reaches them, as a test double of a consumer would.
class RecordingAgentRepository : public AgentRepository
{
public:
    // Holds one line per recorded call in the order of arrival, so the test checks both arguments
    // and sequence with a single comparison.
    QStringList calls;

    QCoro::Task<QString> currentStatus() override { co_return QStringLiteral("available"); }
    QCoro::Task<> setStatus(QString status) override
    {
        calls << QStringLiteral("setStatus:") + status;
        co_return;
    }
    QCoro::Task<> pause(QString reason, QStringList queueIds) override
    {
        // The queue identifiers are joined with commas: lunch with q1 and q2 is noted as
        // "pause:lunch:q1,q2".
        calls << QStringLiteral("pause:%1:%2").arg(reason, queueIds.join(QLatin1Char(',')));
        co_return;
    }
    QCoro::Task<> unpause(QStringList) override { co_return; }
    QCoro::Task<> queueLogin(QStringList) override { co_return; }
    // The override declares no default for queueIds; a call without arguments compiles only
    // through the contract.
    QCoro::Task<> queueLogout(QStringList queueIds) override
    {
        calls << QStringLiteral("queueLogout:%1").arg(queueIds.size());
        co_return;
    }
    QCoro::Task<QStringList> activeQueueIds() override { co_return QStringList {QStringLiteral("q1")}; }
    // The values are positional; the fourth, 3600, is the online time that the test formats as "1h
    // 0m".
    QCoro::Task<AgentMetrics> metrics() override { co_return AgentMetrics {3, 60, 0, 3600}; }
    QCoro::Task<QList<PauseReason>> pauseReasons() override { co_return QList<PauseReason> {}; }
};

class EmptyWrapUpRepository : public WrapUpRepository
{
public:
    // Starts with a marker instead of empty text, so that empty notes arriving from the call can
    // be told apart from no call at all.
    QString lastNotes = QStringLiteral("unset");

    QCoro::Task<QList<wrapup::Disposition>> dispositions() override
    {
        co_return QList<wrapup::Disposition> {{QStringLiteral("sold"), QStringLiteral("Venta"), QString()}};
    }
    QCoro::Task<> applyDisposition(QString, QString, QString notes) override
    {
        lastNotes = notes;
        co_return;
    }
    QCoro::Task<> addNote(QString, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> latestCdrId(QString) override { co_return std::nullopt; }
};

} // namespace

class TestContracts : public QObject
{
    Q_OBJECT
private slots:
    // Consumers hold only the contract; defaults declared on it reach the implementation.
    void operationsRunThroughTheContract()
    {
        auto agent = std::make_unique<RecordingAgentRepository>();
        AgentRepository &contract = *agent;
        QString status;
        AgentMetrics metrics;
        // waitFor blocks until the coroutine has finished, so the locals captured by reference and
        // the lambda itself outlive it. The trailing parentheses start the lambda at once and hand
        // its task to waitFor.
        QCoro::waitFor([&]() -> QCoro::Task<> {
            status = co_await contract.currentStatus();
            const QStringList queues {QStringLiteral("q1"), QStringLiteral("q2")};
            co_await contract.pause(QStringLiteral("lunch"), queues);
            // The contract supplies an empty list here, which the double notes as size 0.
            co_await contract.queueLogout();
            metrics = co_await contract.metrics();
        }());
        QCOMPARE(status, QStringLiteral("available"));
        QCOMPARE(AgentMetrics::hhmm(metrics.onlineTimeSeconds), QStringLiteral("1h 0m"));
        QCOMPARE(agent->calls, (QStringList {"pause:lunch:q1,q2", "queueLogout:0"}));

        EmptyWrapUpRepository wrapUp;
        WrapUpRepository &wrapUpContract = wrapUp;
        // The notes argument is left out; the contract's default has to replace the "unset" marker
        // with empty text.
        QCoro::waitFor(wrapUpContract.applyDisposition(QStringLiteral("cdr-1"), QStringLiteral("sold")));
        QCOMPARE(wrapUp.lastNotes, QString());
        // An empty optional has to arrive as "no record", distinct from an identifier that is
        // empty text.
        QVERIFY(!QCoro::waitFor(wrapUpContract.latestCdrId(QStringLiteral("e1"))).has_value());
        QCOMPARE(QCoro::waitFor(wrapUpContract.dispositions()).first().name, QStringLiteral("Venta"));
    }
};

QTEST_GUILESS_MAIN(TestContracts)
#include "tst_contracts.moc"
