#include "supervisor_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/json_object_answer.h"
#include "data/repositories/live_poll.h"
#include "data/repositories/repository_support.h"

#include <QJsonArray>

namespace tervanis {

namespace {
template<typename T>
QList<T> readList(const QJsonValue &value)
{
    QList<T> out;
    for (const QJsonObject &object : api::asList(value)) {
        out.append(T::fromJson(object));
    }
    return out;
}

QString agentPath(const QString &agentId, const char *action)
{
    return QStringLiteral("/contact-center/supervisor/agents/%1/%2").arg(api::seg(agentId), QLatin1String(action));
}

QString conversationPath(const QString &conversationId, const char *action)
{
    return QStringLiteral("/contact-center/supervisor/conversations/%1/%2")
        .arg(api::seg(conversationId), QLatin1String(action));
}
} // namespace

ApiSupervisorRepository::ApiSupervisorRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client))
{ }

QCoro::Task<QList<SupActiveCall>> ApiSupervisorRepository::activeCalls()
{
    const QJsonObject body
        = api::requireObject(co_await api::get(*m_client, "/contact-center/supervisor/active-calls"));
    co_return readList<SupActiveCall>(body.value("data"));
}

QCoro::Task<QList<SupAgent>> ApiSupervisorRepository::agents()
{
    const QJsonObject body = api::requireObject(co_await api::get(*m_client, "/contact-center/supervisor/agents"));
    co_return readList<SupAgent>(body.value("data"));
}

QCoro::Task<SupDashboard> ApiSupervisorRepository::dashboard()
{
    const QJsonObject body = api::requireObject(co_await api::get(*m_client, "/contact-center/supervisor/dashboard"));
    co_return SupDashboard::fromJson(body.value("data").toObject());
}

QCoro::Task<> ApiSupervisorRepository::forceLogout(QString agentId, QString reason)
{
    const QString path = agentPath(agentId, "force-logout");
    const QJsonObject body {{"reason", reason}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiSupervisorRepository::forceReady(QString agentId)
{
    const QString path = agentPath(agentId, "force-ready");
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<> ApiSupervisorRepository::broadcast(QString message, QStringList agentIds, QString type)
{
    const QJsonObject body {{"message", message}, {"type", type}, {"agents", QJsonArray::fromStringList(agentIds)}};
    co_await api::post(*m_client, QStringLiteral("/contact-center/supervisor/broadcast"), body);
}

QCoro::Task<> ApiSupervisorRepository::reassign(QString conversationId, QString toAgentId)
{
    const QString path = conversationPath(conversationId, "reassign");
    const QJsonObject body {{"to_agent_id", toAgentId}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiSupervisorRepository::startSpy(QString conversationId, QString mode, QString supervisorExtension)
{
    const QString path = conversationPath(conversationId, "spy");
    const QJsonObject body {{"mode", mode}, {"supervisor_extension", supervisorExtension}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiSupervisorRepository::stopSpy(QString conversationId)
{
    const QString path = conversationPath(conversationId, "spy/stop");
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<QList<AbandonmentHour>> ApiSupervisorRepository::abandonment(QString date)
{
    const kit::HttpQuery query {{"date", date}};
    const QJsonObject body = api::requireObject(
        co_await api::get(*m_client, QStringLiteral("/contact-center/reports/abandonment"), query));
    co_return readList<AbandonmentHour>(body.value("data"));
}

QCoro::Task<SlaReport> ApiSupervisorRepository::slaReport()
{
    const QJsonObject body = api::requireObject(co_await api::get(*m_client, "/contact-center/reports/sla"));
    const QJsonValue data = body.value("data");
    co_return SlaReport::fromJson(data.isObject() ? data.toObject() : body);
}

const kit::Provider<std::shared_ptr<ApiSupervisorRepository>> supervisorRepositoryProvider {
    "supervisorRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiSupervisorRepository>(ref.watch(httpClientProvider)); }};

const kit::Provider<std::chrono::milliseconds> supervisorPollPeriodProvider {
    "supervisorPollPeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(6000); }};

const kit::AutoDisposeStreamProvider<QList<SupActiveCall>> supervisorCallsProvider {
    "supervisorCallsProvider", [](kit::Ref &ref) {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        return livePoll<QList<SupActiveCall>>(
            ref, [repository] { return repository->activeCalls(); }, ref.watch(supervisorPollPeriodProvider));
    }};

const kit::AutoDisposeStreamProvider<QList<SupAgent>> supervisorAgentsProvider {
    "supervisorAgentsProvider", [](kit::Ref &ref) {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        return livePoll<QList<SupAgent>>(
            ref, [repository] { return repository->agents(); }, ref.watch(supervisorPollPeriodProvider));
    }};

const kit::AutoDisposeStreamProvider<SupDashboard> supervisorDashboardProvider {
    "supervisorDashboardProvider", [](kit::Ref &ref) {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        return livePoll<SupDashboard>(
            ref, [repository] { return repository->dashboard(); }, ref.watch(supervisorPollPeriodProvider));
    }};

const kit::AutoDisposeFutureProviderFamily<QList<AbandonmentHour>, QString> supervisorAbandonmentProvider {
    "supervisorAbandonmentProvider", [](kit::Ref &ref, const QString &date) -> QCoro::Task<QList<AbandonmentHour>> {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        co_return co_await repository->abandonment(date);
    }};

const kit::AutoDisposeFutureProvider<SlaReport> supervisorSlaProvider {
    "supervisorSlaProvider", [](kit::Ref &ref) -> QCoro::Task<SlaReport> {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        co_return co_await repository->slaReport();
    }};

} // namespace tervanis
