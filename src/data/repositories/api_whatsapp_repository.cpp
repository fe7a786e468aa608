/*
 * Lists the linked WhatsApp sessions and sends texts or creates groups through one of them. A
 * session's id, read here from the JSON, is what the two sending calls expect as sessionId.
 * Neither of them looks up the session or checks its status first, so choosing a connected one is
 * up to the caller.
 */
#include "api_whatsapp_repository.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

using L = QLatin1StringView;

// Two fields have alternative keys, tried in the order given: "name" before "session_name", and
// "phone_number" before "phone".
WhatsappSession WhatsappSession::fromJson(const QJsonObject &map)
{
    WhatsappSession session;
    session.id = json::text(map, L("id"));
    session.name = json::textFirstPresent(map, {L("name"), L("session_name")});
    session.phone = json::textFirstPresent(map, {L("phone_number"), L("phone")});
    session.status = json::text(map, L("status"));
    return session;
}

QString WhatsappSession::label() const
{
    // Trimming affects the label alone; the stored fields keep their spaces. A name " Shop " with
    // phone "555" gives "Shop · 555", and a name of blanks counts as missing.
    const QString n = name.trimmed();
    const QString p = phone.trimmed();
    if (!n.isEmpty() && !p.isEmpty()) {
        return n + QStringLiteral(" · ") + p;
    }
    if (!n.isEmpty()) {
        return n;
    }
    return p.isEmpty() ? QStringLiteral("Sesión") : p;
}

ApiWhatsappRepository::ApiWhatsappRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

// Returns sessions of every status, in the server's order; use isConnected() to pick the usable
// ones.
QCoro::Task<QList<WhatsappSession>> ApiWhatsappRepository::sessions()
{
    const QString path = QStringLiteral("/whatsapp/sessions");
    const QJsonObject body = (co_await api::get(*m_client, path)).toObject();
    QJsonValue list = body.value(L("sessions"));
    // "data" is read only if "sessions" is absent.
    if (json::isAbsent(list)) {
        list = body.value(L("data"));
    }
    QList<WhatsappSession> out;
    for (const QJsonObject &item : api::asList(list)) {
        out.append(WhatsappSession::fromJson(item));
    }
    co_return out;
}

// Any number can be addressed, since no conversation is involved; the server's answer is ignored,
// but a failed request still throws out of the awaited call.
QCoro::Task<> ApiWhatsappRepository::sendText(QString phone, QString sessionId, QString text)
{
    const QString path = QStringLiteral("/whatsapp/messages/text");
    const QJsonObject body {
        {QStringLiteral("session_id"), sessionId}, {QStringLiteral("phone"), phone}, {QStringLiteral("text"), text}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiWhatsappRepository::createGroup(QString name, QStringList participants, QString sessionId)
{
    const QString path = QStringLiteral("/whatsapp/groups");
    // Participants go out as a JSON array of strings in the caller's order, and an empty list is
    // sent as an empty array.
    const QJsonObject body {{QStringLiteral("session_id"), sessionId}, {QStringLiteral("name"), name},
        {QStringLiteral("participants"), QJsonArray::fromStringList(participants)}};
    co_await api::post(*m_client, path, body);
}

} // namespace tervanis
