/*
 * Declares the coroutine calls that read and change a sales board over one shared HTTP client, and
 * the providers that hand the results on. A pipeline id leads to two separate reads, its stages
 * and its deals, so a board is put together from both. The three writes return no record, so a
 * caller sees their effect only by reading again. The chosen pipeline is kept apart from the
 * fetched lists, as an id that may be unset.
 */
#pragma once

// The leads board: sales pipelines, their stages and their open deals.

#include "domain/entities/crm_pipeline.h"
#include "kit/reactive/reactive.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kit {
class HttpClient;
}

namespace tervanis {

class ApiPipelineRepository
{
public:
    explicit ApiPipelineRepository(std::shared_ptr<kit::HttpClient> client);

    // By sort order.
    QCoro::Task<QList<Pipeline>> pipelines();
    // Open deals only, in the server's order.
    QCoro::Task<QList<KanbanDeal>> deals(QString pipelineId);
    // By sort order.
    QCoro::Task<QList<PipelineStage>> stages(QString pipelineId);
    QCoro::Task<> moveDeal(QString dealId, QString stageId);
    QCoro::Task<> updateDeal(QString dealId, QString title, double value);
    QCoro::Task<> createDeal(QString pipelineId, QString stageId, QString title, double value);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiPipelineRepository>> pipelineRepositoryProvider;
extern const kit::AutoDisposeFutureProvider<QList<Pipeline>> pipelinesProvider;
extern const kit::StateProvider<std::optional<QString>> selectedPipelineProvider;
extern const kit::AutoDisposeFutureProviderFamily<QList<KanbanDeal>, QString> pipelineDealsProvider;
extern const kit::AutoDisposeFutureProviderFamily<QList<PipelineStage>, QString> pipelineStagesProvider;

} // namespace tervanis
