/*
 * Lists, schedules and cancels call-backs through the /pbx/callbacks endpoints. Reading tolerates
 * several answer shapes by looking for the list in a fixed order of places, while scheduling
 * leaves optional fields out when they are empty. Request failures are not caught, so they reach
 * the awaiting caller.
 */
#include "data/repositories/api_callback_repository.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

ApiCallbackRepository::ApiCallbackRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<QList<PhoneCallback>> ApiCallbackRepository::list()
{
    const QJsonObject body = (co_await api::get(*m_client, QStringLiteral("/pbx/callbacks"))).toObject();
    const QJsonValue data = body.value(QLatin1StringView("data"));
    // The first place that holds something decides; a non-list there reads as no call-backs.
    const QList<QJsonValue> places {
        data.isObject() ? data.toObject().value(QLatin1StringView("callbacks")) : QJsonValue(QJsonValue::Undefined),
        body.value(QLatin1StringView("callbacks")), data};
    // Stays null when all three places are absent. With {"data": {"callbacks": null}, "callbacks":
    // [a]} the first place is skipped and the second gives a; with {"data": [a]} the first two are
    // absent and the list under data is used.
    QJsonValue found;
    for (const QJsonValue &place : places) {
        if (!json::isAbsent(place)) {
            found = place;
            break;
        }
    }
    QList<PhoneCallback> callbacks;
    for (const QJsonObject &element : api::asList(found)) {
        callbacks.append(PhoneCallback::fromJson(element));
    }
    co_return callbacks;
}

QCoro::Task<> ApiCallbackRepository::create(
    QString callerIdName, QString destinationNumber, QString name, QString number, std::optional<QString> scheduledAt)
{
    // These four fields are always sent, even when empty. The destination is always an extension
    // and the source always manual, so other kinds of call-back cannot be made through this
    // method.
    QJsonObject request {{QStringLiteral("callback_number"), number},
        {QStringLiteral("destination_type"), QStringLiteral("extension")},
        {QStringLiteral("destination_number"), destinationNumber},
        {QStringLiteral("source_type"), QStringLiteral("manual")}};
    if (!name.isEmpty()) {
        request.insert(QStringLiteral("name"), name);
    }
    if (!callerIdName.isEmpty()) {
        request.insert(QStringLiteral("caller_id_name"), callerIdName);
    }
    // Both no value and an empty string mean no time was given; the key is then left out.
    if (scheduledAt && !scheduledAt->isEmpty()) {
        request.insert(QStringLiteral("scheduled_at"), *scheduledAt);
    }
    co_await api::post(*m_client, QStringLiteral("/pbx/callbacks"), request);
}

QCoro::Task<> ApiCallbackRepository::cancel(QString id)
{
    co_await api::send(
        *m_client, kit::HttpRequest("POST", QStringLiteral("/pbx/callbacks/%1/cancel").arg(api::seg(id))));
}

} // namespace tervanis
