/*
 * Offers approved WhatsApp templates for picking and sends one with its placeholder values filled
 * in. The list is fetched without an account id, filtered and sorted by name for display. Sending
 * turns the header and body values into the component structure that the message endpoint takes.
 * The providers hold the repository, the loaded list and the id of the template currently
 * selected.
 */
#include "api_whatsapp_template_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"
#include "kit/http/http_client.h"

#include <QJsonArray>

#include <algorithm>

namespace tervanis {

namespace {
// Wraps each value as a text parameter, keeping the order. For type "body" and the value "Ana" the
// result is {"type":"body","parameters":[{"type":"text","text":"Ana"}]}.
QJsonObject component(const QString &type, const QStringList &values)
{
    QJsonArray parameters;
    for (const QString &value : values) {
        parameters.append(
            QJsonObject {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), value}});
    }
    return QJsonObject {{QStringLiteral("type"), type}, {QStringLiteral("parameters"), parameters}};
}
} // namespace

ApiWhatsappTemplateRepository::ApiWhatsappTemplateRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

// Unlike ApiWaCloudRepository::templates, which calls the same endpoint for one account and keeps
// every status, this one drops templates that are not approved.
QCoro::Task<QList<WhatsappTemplate>> ApiWhatsappTemplateRepository::templates()
{
    const QString path = QStringLiteral("/wa-cloud/templates");
    const QJsonValue body = co_await api::get(*m_client, path);
    QList<WhatsappTemplate> out;
    for (const QJsonObject &item : api::unwrapList(body, QStringLiteral("templates"))) {
        WhatsappTemplate entry = WhatsappTemplate::fromJson(item);
        if (entry.isApproved()) {
            out.append(entry);
        }
    }
    // Comparing in lower case puts "alta" before "Zeta", where a plain comparison would put the
    // capital first. The stable sort keeps the server's order for names that differ only in case.
    std::stable_sort(out.begin(), out.end(),
        [](const WhatsappTemplate &a, const WhatsappTemplate &b) { return a.name.toLower() < b.name.toLower(); });
    co_return out;
}

// The two value lists are neighbours of the same type, as are the last three strings, so swapped
// arguments still compile; check the order at each call.
QCoro::Task<> ApiWhatsappTemplateRepository::sendTemplate(QString accountId, QStringList bodyParams,
    QStringList headerParams, QString language, QString templateName, QString to)
{
    QJsonObject body {{QStringLiteral("account_id"), accountId}, {QStringLiteral("to"), to},
        {QStringLiteral("template_name"), templateName}};
    // With an empty language the key is left out altogether.
    if (!language.isEmpty()) {
        body.insert(QStringLiteral("language"), language);
    }
    QJsonArray components;
    if (!headerParams.isEmpty()) {
        components.append(component(QStringLiteral("header"), headerParams));
    }
    if (!bodyParams.isEmpty()) {
        components.append(component(QStringLiteral("body"), bodyParams));
    }
    // A template without values is sent with no "components" key. With one header value and two
    // body values the array holds two entries, header first, and the body entry has two
    // parameters.
    if (!components.isEmpty()) {
        body.insert(QStringLiteral("components"), components);
    }
    const QString path = QStringLiteral("/wa-cloud/messages/template");
    co_await api::post(*m_client, path, body);
}

const kit::Provider<std::shared_ptr<ApiWhatsappTemplateRepository>> whatsappTemplateRepositoryProvider {
    "whatsappTemplateRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiWhatsappTemplateRepository>(ref.watch(httpClientProvider)); }};

const kit::AutoDisposeFutureProvider<QList<WhatsappTemplate>> whatsappTemplatesProvider {
    "whatsappTemplatesProvider", [](kit::Ref &ref) -> QCoro::Task<QList<WhatsappTemplate>> {
        const auto repository = ref.watch(whatsappTemplateRepositoryProvider);
        // Awaiting here keeps the local repository pointer alive until the list has arrived.
        co_return co_await repository->templates();
    }};

// Starts as an empty optional, meaning that no template is chosen, which is distinct from an empty
// id.
const kit::StateProvider<std::optional<QString>> selectedTemplateIdProvider {
    "selectedTemplateIdProvider", [](kit::Ref &) { return std::optional<QString>(); }, true};

} // namespace tervanis
