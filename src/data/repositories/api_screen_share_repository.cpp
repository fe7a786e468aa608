/*
 * Creates screen-sharing rooms and fetches what is needed to join one, over a shared HTTP client.
 * The fields of a join answer may stand at the top level or under "data", so both places are
 * searched by one helper.
 */
#include "api_screen_share_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/json_object_answer.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"

namespace tervanis {

namespace {
// The first key present (not null) in the answer, else in its "data".
QString firstText(const QJsonObject &answer, const QJsonObject &data, std::initializer_list<const char *> keys)
{
    // The order of keys outranks the level: the first key is tried in both places before the
    // second is tried at all.
    for (const char *key : keys) {
        const QLatin1StringView name(key);
        if (!json::isAbsent(answer.value(name))) {
            // A value that is present ends the search, even if its text is empty.
            return json::text(answer.value(name));
        }
        if (!json::isAbsent(data.value(name))) {
            return json::text(data.value(name));
        }
    }
    return {};
}
} // namespace

ApiScreenShareRepository::ApiScreenShareRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<> ApiScreenShareRepository::createRoom(QString roomName)
{
    const QJsonObject body {{"room_name", roomName}};
    co_await api::post(*m_client, QStringLiteral("/video/screen-share/rooms"), body);
}

QCoro::Task<ScreenShareJoin> ApiScreenShareRepository::join(QString roomName)
{
    const QJsonObject request {{"room_name", roomName}};
    const QJsonObject answer
        = api::requireObject(co_await api::post(*m_client, QStringLiteral("/video/screen-share/join"), request));
    // Without a nested object the lookups search an empty one and find nothing there.
    const QJsonObject data = api::nestedObject(answer, "data").value_or(QJsonObject {});
    ScreenShareJoin out;
    out.token = firstText(answer, data, {"token"});
    // "ws_url" at either level before the camel-case spelling.
    out.wsUrl = firstText(answer, data, {"ws_url"});
    // The camel-case key is read at the top level only, and also when "ws_url" was present but
    // empty.
    if (out.wsUrl.isEmpty() && !json::isAbsent(answer.value(QLatin1StringView("wsUrl")))) {
        out.wsUrl = json::text(answer.value(QLatin1StringView("wsUrl")));
    }
    co_return out;
}

const kit::Provider<std::shared_ptr<ApiScreenShareRepository>> screenShareRepositoryProvider {
    "screenShareRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiScreenShareRepository>(ref.watch(httpClientProvider)); }};

} // namespace tervanis
