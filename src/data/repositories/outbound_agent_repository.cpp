/*
 * Gives an agent's side of outbound campaigns: the repository wraps the HTTP endpoints, and the
 * providers below it expose the results to the rest of the program. Lists are converted element by
 * element and sorted where they carry a display order, while single records go through
 * optionalRecord, which treats "not there" as a normal result. The live session depends on a chain
 * of providers: the active campaign, the agent's id, the repository and the poll period feed
 * pollSession, which asks for the session again and again.
 */
#include "outbound_agent_repository.h"

#include "core/network/api_client.h"
#include "data/providers/session_provider.h"
#include "data/repositories/repository_support.h"

#include <algorithm>
#include <stdexcept>

namespace tervanis {

namespace {
QString campaignPath(const QString &campaignId, const QString &rest)
{
    // The two-value arg fills both places in one pass. Chained calls would take a sequence such as
    // %2F in an escaped id for a placeholder. The rest is inserted as given, so callers must pass
    // its variable parts through api::seg first.
    return QStringLiteral("/outbound/campaigns/%1/%2").arg(api::seg(campaignId), rest);
}

// The record of an answer: its "data" object, else the answer itself when "data" is absent or null.
std::optional<QJsonObject> recordObject(const QJsonValue &body)
{
    if (!body.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = body.toObject();
    const QJsonValue data = object.value("data");
    if (data.isObject()) {
        return data.toObject();
    }
    // {"data": {"id": "7"}} gives the inner object and {"id": "7"} gives itself, but a "data" of
    // another kind, such as a list, gives nothing rather than the envelope.
    if (data.isUndefined() || data.isNull()) {
        return object;
    }
    return std::nullopt;
}

// A record object that is present and not empty, else nothing; a 404 also means nothing.
template<typename T>
QCoro::Task<std::optional<T>> optionalRecord(kit::HttpClient &client, QString path)
{
    std::optional<QJsonObject> record;
    try {
        record = recordObject(co_await api::get(client, path));
    } catch (const AppFailure &failure) {
        if (failure.kind() == FailureKind::notFound) {
            co_return std::nullopt;
        }
        throw;
    }
    // An empty object, bare or under "data", is read as no record, so fromJson is not asked to
    // build an entity from nothing.
    if (!record || record->isEmpty()) {
        co_return std::nullopt;
    }
    co_return T::fromJson(*record);
}
} // namespace

ApiOutboundAgentRepository::ApiOutboundAgentRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<OutboundCampaign>> ApiOutboundAgentRepository::campaigns()
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/outbound/campaigns"));
    QList<OutboundCampaign> out;
    for (const QJsonObject &object : api::unwrapList(body, "campaigns")) {
        out.append(OutboundCampaign::fromJson(object));
    }
    co_return out;
}

// The action is kept as a bare pointer and must stay valid while the task runs; the callers below
// pass string literals, which live for the whole program.
QCoro::Task<> ApiOutboundAgentRepository::postSessionAction(QString campaignId, const char *action)
{
    const QString path = campaignPath(campaignId, QStringLiteral("sessions/") + QLatin1String(action));
    const QJsonObject empty;
    co_await api::post(*m_client, path, empty);
}

QCoro::Task<> ApiOutboundAgentRepository::login(QString campaignId)
{
    // Not a coroutine itself: it hands on the task of postSessionAction, whose by-value parameter
    // then owns the campaign id. The three methods after it work the same way.
    return postSessionAction(std::move(campaignId), "login");
}

QCoro::Task<> ApiOutboundAgentRepository::logout(QString campaignId)
{
    return postSessionAction(std::move(campaignId), "logout");
}

QCoro::Task<> ApiOutboundAgentRepository::pause(QString campaignId)
{
    return postSessionAction(std::move(campaignId), "pause");
}

QCoro::Task<> ApiOutboundAgentRepository::ready(QString campaignId)
{
    return postSessionAction(std::move(campaignId), "ready");
}

QCoro::Task<std::optional<OutboundSession>> ApiOutboundAgentRepository::session(QString campaignId, QString agentId)
{
    const QString path = campaignPath(campaignId, QStringLiteral("sessions/") + api::seg(agentId));
    // The client is passed by reference, so the repository must stay alive until this task
    // finishes; the providers below hold a shared_ptr to it across the await.
    co_return co_await optionalRecord<OutboundSession>(*m_client, path);
}

QCoro::Task<std::optional<CampaignContact>> ApiOutboundAgentRepository::contact(QString contactId)
{
    const QString path = QStringLiteral("/outbound/contacts/") + api::seg(contactId);
    co_return co_await optionalRecord<CampaignContact>(*m_client, path);
}

QCoro::Task<QList<CampaignScript>> ApiOutboundAgentRepository::scripts(QString campaignId)
{
    const QString path = campaignPath(campaignId, QStringLiteral("scripts"));
    const QJsonValue body = co_await api::get(*m_client, path);
    QList<CampaignScript> out;
    for (const QJsonObject &object : api::unwrapList(body, "scripts")) {
        out.append(CampaignScript::fromJson(object));
    }
    // Default scripts come first, then ascending display order. Orders 2, 1 and 5, with 5 the
    // default, come out as 5, 1, 2. Scripts that tie keep the order of the answer.
    std::stable_sort(out.begin(), out.end(), [](const CampaignScript &a, const CampaignScript &b) {
        if (a.isDefault != b.isDefault) {
            return a.isDefault;
        }
        return a.displayOrder < b.displayOrder;
    });
    co_return out;
}

QCoro::Task<> ApiOutboundAgentRepository::setDisposition(QString attemptId, QString code, QString contactId)
{
    QString path;
    // The attempt takes precedence: when both ids are given the contact id is not used.
    if (!attemptId.isEmpty()) {
        path = QStringLiteral("/outbound/attempts/%1/disposition").arg(api::seg(attemptId));
    } else if (!contactId.isEmpty()) {
        path = QStringLiteral("/outbound/contacts/%1/disposition").arg(api::seg(contactId));
    } else {
        // Thrown inside the coroutine, so it surfaces when the task is awaited and not at the
        // call; no request has been sent by then.
        throw std::invalid_argument("sin attemptId ni contactId");
    }
    const QJsonObject body {{"disposition_code", code}, {"notes", ""}};
    co_await api::put(*m_client, path, body);
}

QCoro::Task<> ApiOutboundAgentRepository::addToDnc(QString phoneNumber, QString reason)
{
    QJsonObject body {{"phone_number", phoneNumber}, {"source", "agent"}};
    // An empty reason is left out of the body rather than sent as an empty string.
    if (!reason.isEmpty()) {
        body.insert("reason", reason);
    }
    co_await api::post(*m_client, QStringLiteral("/outbound/dnc"), body);
}

QCoro::Task<> ApiOutboundAgentRepository::transferCall(
    QString callId, QString campaignId, QString destination, QString transferType)
{
    // The call id is escaped and placed first, and the finished piece then becomes the rest of the
    // campaign path.
    const QString path = campaignPath(campaignId, QStringLiteral("calls/%1/transfer").arg(api::seg(callId)));
    const QJsonObject body {{"destination", destination}, {"transfer_type", transferType}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<QList<outbound::Disposition>> ApiOutboundAgentRepository::dispositions()
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/outbound/dispositions"));
    QList<outbound::Disposition> out;
    for (const QJsonObject &object : api::unwrapList(body, "dispositions")) {
        out.append(outbound::Disposition::fromJson(object));
    }
    // Stable, so dispositions that share a display order stay as the server listed them.
    std::stable_sort(out.begin(), out.end(),
        [](const outbound::Disposition &a, const outbound::Disposition &b) { return a.displayOrder < b.displayOrder; });
    co_return out;
}

// Watches the HTTP client, so the repository is built from whatever client that provider currently
// holds.
const kit::Provider<std::shared_ptr<ApiOutboundAgentRepository>> outboundAgentRepositoryProvider {
    "outboundAgentRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiOutboundAgentRepository>(ref.watch(httpClientProvider)); }};

const kit::AutoDisposeFutureProvider<QList<OutboundCampaign>> outboundCampaignsProvider {
    "outboundCampaignsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<OutboundCampaign>> {
        // The local shared_ptr keeps the repository alive while the request is under way, even if
        // its provider is rebuilt meanwhile.
        const auto repository = ref.watch(outboundAgentRepositoryProvider);
        co_return co_await repository->campaigns();
    }};

// Starts without a campaign, and in that state outboundSessionProvider delivers one empty session
// and sends no request.
const kit::StateProvider<std::optional<QString>> activeCampaignProvider {
    "activeCampaignProvider", std::optional<QString>()};

// Watching the session rebuilds the poll whenever the signed-in user or the session changes.
const kit::Provider<QString> outboundAgentIdProvider {"outboundAgentIdProvider", [](kit::Ref &ref) {
    const std::optional<Session> session = ref.watch(sessionProvider);
    // An empty string stands for "nobody signed in".
    return session ? session->userId : QString();
}};

// The pause counts from the end of one poll to the start of the next: with 4000 ms and a request
// that takes 1 s, polls start 5 s apart.
const kit::Provider<std::chrono::milliseconds> outboundPollPeriodProvider {
    "outboundPollPeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(4000); }};

namespace {
// The first fetch decides the stream's error; later failed polls are skipped and the last session stays.
QCoro::AsyncGenerator<std::optional<OutboundSession>> pollSession(kit::Ref &ref)
{
    const std::optional<QString> campaignId = ref.watch(activeCampaignProvider);
    if (!campaignId) {
        // One empty value is delivered before the stream ends, so listeners get "no session"
        // instead of waiting for a first value.
        std::optional<OutboundSession> none;
        co_yield none;
        co_return;
    }
    // All providers are watched before the first await, so the loop below works with one fixed set
    // of values; a new campaign is served by a rebuilt stream, not by this loop.
    const QString agentId = ref.watch(outboundAgentIdProvider);
    const auto repository = ref.watch(outboundAgentRepositoryProvider);
    const std::chrono::milliseconds period = ref.watch(outboundPollPeriodProvider);
    const QString campaign = *campaignId;
    std::optional<OutboundSession> first = co_await repository->session(campaign, agentId);
    co_yield first;
    for (;;) {
        co_await ref.sleep(period);
        // The outer optional says whether the poll succeeded, the inner one whether a session
        // exists. A 404 therefore delivers an empty session and clears the old one, while a failed
        // request leaves the outer one empty and delivers nothing.
        std::optional<std::optional<OutboundSession>> next;
        try {
            next = co_await repository->session(campaign, agentId);
        } catch (const std::exception &) { }
        if (next) {
            std::optional<OutboundSession> value = *next;
            co_yield value;
        }
    }
}
} // namespace

const kit::AutoDisposeStreamProvider<std::optional<OutboundSession>> outboundSessionProvider {
    "outboundSessionProvider", [](kit::Ref &ref) { return pollSession(ref); }};

// Takes the contact id as its argument; a contact the server does not know comes out as an empty
// value, not as an error.
const kit::AutoDisposeFutureProviderFamily<std::optional<CampaignContact>, QString> campaignContactProvider {
    "campaignContactProvider",
    [](kit::Ref &ref, const QString &contactId) -> QCoro::Task<std::optional<CampaignContact>> {
        const auto repository = ref.watch(outboundAgentRepositoryProvider);
        co_return co_await repository->contact(contactId);
    }};

// Delivers the scripts already sorted by the repository, so the first element is a default script
// whenever the campaign has one.
const kit::AutoDisposeFutureProviderFamily<QList<CampaignScript>, QString> campaignScriptsProvider {
    "campaignScriptsProvider", [](kit::Ref &ref, const QString &campaignId) -> QCoro::Task<QList<CampaignScript>> {
        const auto repository = ref.watch(outboundAgentRepositoryProvider);
        co_return co_await repository->scripts(campaignId);
    }};

const kit::AutoDisposeFutureProvider<QList<outbound::Disposition>> campaignDispositionsProvider {
    "campaignDispositionsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<outbound::Disposition>> {
        const auto repository = ref.watch(outboundAgentRepositoryProvider);
        co_return co_await repository->dispositions();
    }};

} // namespace tervanis
