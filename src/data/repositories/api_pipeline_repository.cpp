/*
 * Serves the sales board: pipelines, their stages and their open deals, plus the calls that move,
 * edit and create a deal. Reads share one path, in which pipelineList finds the records, readList
 * parses them, and pipelines and stages are then put in order. Deals and stages are cached per
 * pipeline id through provider families. The writes don't invalidate those providers, so a caller
 * that wants to see its change must have the deals loaded again.
 */
#include "api_pipeline_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"

#include <algorithm>

namespace tervanis {

namespace {
// The list under key, else data.key, else data: the first candidate that holds at least one object wins, so a
// list of stray ids in front does not hide the records behind it.
QList<QJsonObject> pipelineList(const QJsonValue &body, const QString &key)
{
    const QJsonObject object = body.toObject();
    const QJsonValue data = object.value(QStringLiteral("data"));
    // With "pipelines" holding [7, 8] and "data" holding an array of objects, the first candidate
    // gives no objects, the second is undefined because "data" is no object, and the third
    // supplies the records.
    for (const QJsonValue &candidate : {object.value(key), data.isObject() ? data.toObject().value(key) : QJsonValue(),
                                        data}) {
        const QList<QJsonObject> found = api::asList(candidate);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

// Works for any type with a static fromJson that takes a JSON object; every object yields one
// item, in the same order.
template<typename T>
QList<T> readList(const QList<QJsonObject> &objects)
{
    QList<T> out;
    for (const QJsonObject &object : objects) {
        out.append(T::fromJson(object));
    }
    return out;
}

template<typename T>
void sortByOrder(QList<T> &items)
{
    // Stable, so items that share a sortOrder stay as the server sent them. T needs a sortOrder
    // member.
    std::stable_sort(items.begin(), items.end(), [](const T &a, const T &b) { return a.sortOrder < b.sortOrder; });
}
} // namespace

ApiPipelineRepository::ApiPipelineRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<QList<Pipeline>> ApiPipelineRepository::pipelines()
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/crm/pipelines"));
    QList<Pipeline> out = readList<Pipeline>(pipelineList(body, QStringLiteral("pipelines")));
    sortByOrder(out);
    co_return out;
}

QCoro::Task<QList<KanbanDeal>> ApiPipelineRepository::deals(QString pipelineId)
{
    // The limit applies before the status filter below. If 200 deals arrive and 30 of them are not
    // open, the board gets 170, and no second page is requested.
    const kit::HttpQuery query {{"pipeline_id", pipelineId}, {"limit", "200"}};
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/crm/deals"), query);
    QList<KanbanDeal> out;
    for (const KanbanDeal &deal : readList<KanbanDeal>(pipelineList(body, QStringLiteral("deals")))) {
        // An exact, case-sensitive match: a deal with another status or none is left out.
        if (deal.status == QLatin1String("open")) {
            out.append(deal);
        }
    }
    co_return out;
}

QCoro::Task<QList<PipelineStage>> ApiPipelineRepository::stages(QString pipelineId)
{
    const QString path = QStringLiteral("/crm/pipelines/%1/stages").arg(api::seg(pipelineId));
    const QJsonValue body = co_await api::get(*m_client, path);
    QList<PipelineStage> out = readList<PipelineStage>(pipelineList(body, QStringLiteral("stages")));
    sortByOrder(out);
    co_return out;
}

QCoro::Task<> ApiPipelineRepository::moveDeal(QString dealId, QString stageId)
{
    const QString path = QStringLiteral("/crm/deals/%1/move").arg(api::seg(dealId));
    // Only the target stage is sent; the pipeline is not named, nor is a position within the
    // stage.
    const QJsonObject body {{"stage_id", stageId}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiPipelineRepository::updateDeal(QString dealId, QString title, double value)
{
    const QString path = QStringLiteral("/crm/deals/") + api::seg(dealId);
    // Both fields go out on each call, so a caller changing one must pass the current value of the
    // other.
    const QJsonObject body {{"title", title}, {"value", value}};
    co_await api::put(*m_client, path, body);
}

QCoro::Task<> ApiPipelineRepository::createDeal(QString pipelineId, QString stageId, QString title, double value)
{
    // The currency is fixed here, so the value is taken as an amount in Mexican pesos. The new
    // deal's id is not returned.
    const QJsonObject body {
        {"pipeline_id", pipelineId}, {"stage_id", stageId}, {"title", title}, {"value", value}, {"currency", "MXN"}};
    co_await api::post(*m_client, QStringLiteral("/crm/deals"), body);
}

const kit::Provider<std::shared_ptr<ApiPipelineRepository>> pipelineRepositoryProvider {"pipelineRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiPipelineRepository>(ref.watch(httpClientProvider)); }};

const kit::AutoDisposeFutureProvider<QList<Pipeline>> pipelinesProvider {
    "pipelinesProvider", [](kit::Ref &ref) -> QCoro::Task<QList<Pipeline>> {
        const auto repository = ref.watch(pipelineRepositoryProvider);
        co_return co_await repository->pipelines();
    }};

// Starts as nullopt, which keeps "nothing chosen yet" apart from a chosen id. pipelinesProvider
// doesn't set it, so the choice of a first pipeline is left to the code that reads it.
const kit::StateProvider<std::optional<QString>> selectedPipelineProvider {
    "selectedPipelineProvider", std::optional<QString>()};

// Each pipeline id has its own entry, so switching pipelines loads another list instead of
// overwriting this one.
const kit::AutoDisposeFutureProviderFamily<QList<KanbanDeal>, QString> pipelineDealsProvider {
    "pipelineDealsProvider", [](kit::Ref &ref, const QString &pipelineId) -> QCoro::Task<QList<KanbanDeal>> {
        const auto repository = ref.watch(pipelineRepositoryProvider);
        co_return co_await repository->deals(pipelineId);
    }};

const kit::AutoDisposeFutureProviderFamily<QList<PipelineStage>, QString> pipelineStagesProvider {
    "pipelineStagesProvider", [](kit::Ref &ref, const QString &pipelineId) -> QCoro::Task<QList<PipelineStage>> {
        const auto repository = ref.watch(pipelineRepositoryProvider);
        co_return co_await repository->stages(pipelineId);
    }};

} // namespace tervanis
