#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tervanis::testsupport {

namespace {
// Joined by plain concatenation: paths passed to the helpers start with a slash, while kDir ends
// with one and fixture names have none.
const QString kApi = QStringLiteral("/api/v1");
const QString kDir = QStringLiteral("conversations/");
} // namespace

// Demo routes for conversations, history, forms, internal chat, WhatsApp and channel feeds.
void installConversationsDemo(PlatformStandIn &standIn)
{
    const auto get = [&standIn](const QString &path, const QString &fixture) {
        standIn.on("GET", kApi + path).fixture(kDir + fixture);
    };
    // 204 carries no body, so it suits only requests whose caller needs nothing back; those that
    // need an id or a path have their own answer below.
    const auto accepted
        = [&standIn](const QByteArray &method, const QString &path) { standIn.on(method, kApi + path).status(204); };

    // Writes: accepted without an answer. Threads, the agent's list and the internal chat (its read marks too):
    // demo_threads.cpp.
    for (const QString &action :
        {QStringLiteral("read"), QStringLiteral("reject"), QStringLiteral("tags"), QStringLiteral("form-responses")}) {
        // Gives one route per action, for instance
        // "/api/v1/contact-center/conversations/:id/read", and :id accepts any conversation, known
        // or not.
        accepted("POST", QStringLiteral("/contact-center/conversations/:id/") + action);
    }
    accepted("DELETE", QStringLiteral("/contact-center/conversations/:id/tags/:tag"));
    accepted("POST", QStringLiteral("/contact-center/canned-responses"));
    accepted("PUT", QStringLiteral("/contact-center/canned-responses/:id"));
    accepted("DELETE", QStringLiteral("/contact-center/canned-responses/:id"));
    accepted("POST", QStringLiteral("/meta/conversations/:id/messages"));
    accepted("POST", QStringLiteral("/meta/conversations/:id/messages/attachment"));
    for (const QString &kind :
        {QStringLiteral("text"), QStringLiteral("location"), QStringLiteral("photo"), QStringLiteral("document")}) {
        // The kind is the last part of the path, so a new message kind needs an entry in this list
        // to be accepted; the same holds for the wa-cloud list below.
        accepted("POST", QStringLiteral("/telegram/messages/") + kind);
    }
    for (const QString &kind :
        {QStringLiteral("text"), QStringLiteral("template"), QStringLiteral("image"), QStringLiteral("document")}) {
        accepted("POST", QStringLiteral("/wa-cloud/messages/") + kind);
    }
    accepted("POST", QStringLiteral("/whatsapp/messages/text"));
    accepted("POST", QStringLiteral("/whatsapp/groups"));
    accepted("POST", QStringLiteral("/documents"));
    accepted("POST", QStringLiteral("/crm/knowledge-base/:id/feedback"));
    // The answer holds only a path, without a host, and the same token for each survey.
    standIn.on("POST", kApi + QStringLiteral("/contact-center/surveys"))
        .json(QJsonObject {{"survey_path", "/survey/demo-token"}});
    // The two ways to open a room answer in different shapes: a direct room has room_id at the top
    // level, a group has it inside "room". The ids are fixed, so creating a second group returns
    // the same room again.
    standIn.on("POST", kApi + QStringLiteral("/chat/dm")).json(QJsonObject {{"room_id", "room-dm-demo"}});
    standIn.on("POST", kApi + QStringLiteral("/chat/rooms"))
        .json(QJsonObject {{"room", QJsonObject {{"room_id", "room-group-demo"}}}});
    // The upload's content is not looked at; whatever file is sent, the answer describes the one
    // in the fixture.
    standIn.on("POST", kApi + QStringLiteral("/storage/upload")).fixture(kDir + QStringLiteral("storage_upload.json"));

    // Reads.
    get(QStringLiteral("/storage/files/:id/presigned"), QStringLiteral("presigned.json"));
    get(QStringLiteral("/contact-center/conversations/:id/tags"), QStringLiteral("tags.json"));
    get(QStringLiteral("/contact-center/conversations/:id/form-responses"), QStringLiteral("form_responses.json"));
    get(QStringLiteral("/contact-center/tags"), QStringLiteral("tags.json"));
    get(QStringLiteral("/contact-center/canned-responses"), QStringLiteral("canned_responses.json"));
    get(QStringLiteral("/teams"), QStringLiteral("teams.json"));
    get(QStringLiteral("/contact-center/agents/active"), QStringLiteral("agents_active.json"));
    get(QStringLiteral("/contact-center/customers/lookup"), QStringLiteral("customer_lookup.json"));
    get(QStringLiteral("/contact-center/customers/:id/interactions"), QStringLiteral("customer_interactions.json"));
    get(QStringLiteral("/contact-center/forms/by-trigger"), QStringLiteral("forms.json"));
    get(QStringLiteral("/ai/conversations/:id/summary"), QStringLiteral("ai_summary.json"));
    // The AI requests are POSTs but change nothing: the text sent is ignored and the answer is the
    // same each time.
    standIn.on("POST", kApi + QStringLiteral("/ai/suggestions")).fixture(kDir + QStringLiteral("ai_suggestions.json"));
    standIn.on("POST", kApi + QStringLiteral("/ai/sentiment")).fixture(kDir + QStringLiteral("ai_sentiment.json"));
    standIn.on("POST", kApi + QStringLiteral("/ai/kb-suggestions"))
        .fixture(kDir + QStringLiteral("ai_kb_suggestions.json"));
    get(QStringLiteral("/users"), QStringLiteral("users.json"));
    // One user at a time: the directory's users, and the colleagues of the direct rooms, so that those rooms show
    // a name.
    standIn.on("GET", kApi + QStringLiteral("/users/:id")).handler([](const StandInRequest &request) {
        // The fixture is loaded for each request and the two colleagues are added to that local
        // array only. The "/users" list serves the fixture alone, so it does not gain them from
        // here.
        QJsonArray users
            = PlatformStandIn::fixture(kDir + QStringLiteral("users.json")).toObject().value("users").toArray();
        users.append(
            QJsonObject {{"id", "u5"}, {"full_name", "Laura Castillo"}, {"email", "laura@demo.tervanis.test"}});
        users.append(QJsonObject {{"id", "u7"}, {"full_name", "Diego Ramírez"}, {"email", "diego@demo.tervanis.test"}});
        // The first user with the id wins, so if the fixture had its own u5 or u7, that entry
        // would be returned instead of the one appended here.
        for (const QJsonValue &user : std::as_const(users)) {
            if (user.toObject().value("id").toString() == request.params.value(QStringLiteral("id"))) {
                // The user is wrapped in "data", unlike the list, which keeps its entries under
                // "users".
                return StandInResponse::json(QJsonObject {{"data", user}});
            }
        }
        return StandInResponse::json(QJsonObject {{"message", "Usuario no encontrado"}}, 404);
    });
    get(QStringLiteral("/whatsapp/sessions"), QStringLiteral("whatsapp_sessions.json"));
    get(QStringLiteral("/wa-cloud/templates"), QStringLiteral("wa_templates.json"));
    get(QStringLiteral("/meta/conversations/:id/messages"), QStringLiteral("meta_messages.json"));
    get(QStringLiteral("/telegram/conversations/:id/messages"), QStringLiteral("telegram_messages.json"));
    get(QStringLiteral("/wa-cloud/conversations/:id/messages"), QStringLiteral("wacloud_messages.json"));
    get(QStringLiteral("/whatsapp/conversations/:id/messages"), QStringLiteral("whatsapp_messages.json"));
    get(QStringLiteral("/documents"), QStringLiteral("documents.json"));
    get(QStringLiteral("/crm/knowledge-base"), QStringLiteral("kb_articles.json"));
    // The search ignores its query and returns the same articles as the plain list, so a test
    // cannot use it to check filtering.
    standIn.on("POST", kApi + QStringLiteral("/crm/knowledge-base/search"))
        .fixture(kDir + QStringLiteral("kb_articles.json"));
    installThreadsDemo(standIn);
}

} // namespace tervanis::testsupport
