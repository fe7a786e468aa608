/*
 * Lists a customer's documents, uploads new ones and obtains URLs to open them. An upload takes
 * two steps: the bytes go to storage, and then a record linking the storage id to the contact key
 * is posted. The list is read from those records by contact key, whereas signedUrl() works with
 * storage ids. Uploading does not refresh customerDocumentsProvider by itself.
 */
#include "api_documents_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"
#include "data/repositories/storage_upload.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

using L = QLatin1StringView;

ApiDocumentsRepository::ApiDocumentsRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client)) { }

QCoro::Task<QList<CustomerDocument>> ApiDocumentsRepository::list(QString contactKey)
{
    const QString path = QStringLiteral("/documents");
    // One request is made, so at most 100 documents are asked for.
    const kit::HttpQuery query {
        {QStringLiteral("contact_key"), contactKey}, {QStringLiteral("limit"), QStringLiteral("100")}};
    const QJsonObject body = (co_await api::get(*m_client, path, query)).toObject();
    QList<QJsonObject> items = api::asList(body.value(L("data")));
    if (items.isEmpty()) {
        items = api::asList(body.value(L("documents")));
    }
    QList<CustomerDocument> out;
    for (const QJsonObject &item : items) {
        out.append(CustomerDocument::fromJson(item));
    }
    co_return out;
}

QCoro::Task<> ApiDocumentsRepository::upload(QString contactKey, QString name, qint64 size, QString path)
{
    // Storage must come first because the record needs the id it returns. If this step throws, no
    // record is posted.
    const QJsonObject stored = co_await postStorageUpload(*m_client, path, name);
    const QString fileId = json::textFirstPresent(stored, {L("id"), L("file_id")});
    const QJsonValue storedSize = stored.value(L("size"));
    // The size reported by storage wins when it is a JSON number; otherwise the caller's size is
    // recorded.
    const qint64 fileSize = storedSize.isDouble() ? json::truncateToInt(storedSize.toDouble()) : size;
    // The type is the text after the last dot, in lower case: "Factura.PDF" gives "pdf",
    // "copia.tar.gz" gives "gz", and "LEEME", with no dot, gives "file".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString type = dot < 0 ? QStringLiteral("file") : name.mid(dot + 1).toLower();

    const QString documentsPath = QStringLiteral("/documents");
    // "file_path" carries the storage id, not the local path the file was read from.
    const QJsonObject body {{QStringLiteral("name"), name}, {QStringLiteral("type"), type},
        {QStringLiteral("contact_key"), contactKey}, {QStringLiteral("file_path"), fileId},
        {QStringLiteral("file_size"), fileSize}};
    co_await api::post(*m_client, documentsPath, body);
}

// Expects the storage id, the value upload() records as "file_path".
QCoro::Task<QString> ApiDocumentsRepository::signedUrl(QString fileId)
{
    const QString path = QStringLiteral("/storage/files/%1/presigned").arg(api::seg(fileId));
    const QJsonObject body = (co_await api::get(*m_client, path)).toObject();
    co_return json::textFirstPresent(body, {L("url"), L("presigned_url")});
}

const kit::Provider<std::shared_ptr<ApiDocumentsRepository>> documentsRepositoryProvider {"documentsRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiDocumentsRepository>(ref.watch(httpClientProvider)); }};

const kit::AutoDisposeFutureProviderFamily<QList<CustomerDocument>, QString> customerDocumentsProvider {
    "customerDocumentsProvider", [](kit::Ref &ref, const QString &contactKey) -> QCoro::Task<QList<CustomerDocument>> {
        const auto repository = ref.watch(documentsRepositoryProvider);
        co_return co_await repository->list(contactKey);
    }};

} // namespace tervanis
