/*
 * Lists the user's notifications and marks them read or removes them, one request per call.
 * Nothing is cached here: the three changing calls return no new state, so a caller must update
 * its own copy or call list() again.
 */
#include "api_notifications_repository.h"

#include "data/repositories/json_object_answer.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"

namespace tervanis {

ApiNotificationsRepository::ApiNotificationsRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<AppNotification>> ApiNotificationsRepository::list()
{
    const kit::HttpQuery query {{"limit", "50"}};
    const QJsonObject body = api::requireObject(co_await api::get(*m_client, QStringLiteral("/notifications"), query));
    // A paged envelope: the page object under "data", its rows under that object's own "data".
    const std::optional<QJsonObject> page = api::nestedObject(body, "data");
    QList<AppNotification> out;
    // An answer that is an object but lacks the inner page object gives an empty list and not an
    // error.
    if (!page) {
        co_return out;
    }
    for (const QJsonObject &object : api::asList(page->value("data"))) {
        AppNotification notification;
        notification.id = json::text(object, QLatin1StringView("id"));
        notification.title = json::text(object, QLatin1StringView("title"));
        notification.body = json::text(object, QLatin1StringView("body"));
        notification.type = json::text(object, QLatin1StringView("type"));
        // Turned into display text at load time. The original timestamp isn't kept, so the label
        // doesn't change until the next list().
        notification.timeLabel = json::shortWhenFromText(json::text(object, QLatin1StringView("created_at")));
        notification.read = json::flag(object, QLatin1StringView("read"));
        out.append(notification);
    }
    co_return out;
}

QCoro::Task<> ApiNotificationsRepository::markRead(QString id)
{
    const QString path = QStringLiteral("/notifications/%1/read").arg(api::seg(id));
    // Sent through api::send with a bare request, as this call has no body. Failures reach the
    // caller.
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<> ApiNotificationsRepository::markAllRead()
{
    co_await api::send(*m_client, kit::HttpRequest("POST", QStringLiteral("/notifications/read-all")));
}

QCoro::Task<> ApiNotificationsRepository::remove(QString id)
{
    const QString path = QStringLiteral("/notifications/") + api::seg(id);
    co_await api::del(*m_client, path);
}

} // namespace tervanis
