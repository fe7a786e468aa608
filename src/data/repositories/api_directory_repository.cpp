#include "data/repositories/api_directory_repository.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

#include <algorithm>

namespace tervanis {

ApiDirectoryRepository::ApiDirectoryRepository(std::shared_ptr<kit::HttpClient> client, AvatarColorFor colorFor)
    : m_client(std::move(client)), m_colorFor(colorFor)
{ }

QCoro::Task<QList<Contact>> ApiDirectoryRepository::listContacts()
{
    QList<Contact> contacts;
    // Pages are read one after another; without a "total" only the first page is read.
    for (int page = 1; page <= maxPages; ++page) {
        const kit::HttpQuery query {
            {QStringLiteral("limit"), QString::number(pageSize)}, {QStringLiteral("page"), QString::number(page)}};
        const QJsonObject body = (co_await api::get(*m_client, QStringLiteral("/pbx/extensions"), query)).toObject();
        const QList<QJsonObject> extensions = api::asList(body.value(QLatin1StringView("extensions")));
        for (const QJsonObject &element : extensions) {
            const ExtensionDto extension = ExtensionDto::fromJson(element);
            contacts.append(extension.toContact(m_colorFor(extension.name())));
        }
        const QJsonValue totalValue = body.value(QLatin1StringView("total"));
        const qint64 total
            = json::isAbsent(totalValue) ? contacts.size() : json::strictInt(body, QLatin1StringView("total"));
        if (extensions.isEmpty() || contacts.size() >= total) {
            break;
        }
        // The whole directory is held for the session: room for it at once, not twice its size by doubling.
        contacts.reserve(qsizetype(std::min<qint64>(total, qint64(maxPages) * pageSize)));
    }
    contacts.squeeze();
    co_return contacts;
}

} // namespace tervanis
