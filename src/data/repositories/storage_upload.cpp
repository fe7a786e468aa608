/*
 * Stores a local file on the platform and works out the URL to use for it. uploadToStorage drives
 * the sequence: postStorageUpload checks the file, sends the multipart body and returns the
 * answer, then the answer's id is used to ask for a presigned URL, with the upload answer's own
 * fields as the fallback. The two name helpers judge a file by its suffix alone, never by its
 * content.
 */
#include "storage_upload.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

#include <QFile>
#include <QJsonObject>

#include <stdexcept>

namespace tervanis {

namespace {

// The text of the first key whose value is not null: an empty text still wins over later keys.
QString firstNotNull(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys)
{
    return json::textFirstPresent(object, keys);
}

} // namespace

kit::HttpMultipart storageUploadBody(const QString &path, const QString &name)
{
    kit::HttpMultipart body;
    body.addFile(QStringLiteral("file"), path, name, mimeFromName(name).toLatin1());
    body.addField(QStringLiteral("name"), name);
    return body;
}

QCoro::Task<QJsonObject> postStorageUpload(
    kit::HttpClient &client, const QString &path, const QString &name, kit::HttpProgress onProgress)
{
    // Checked here so that a missing file is the caller's own error, not a network failure.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("No se puede leer el archivo %1: %2").arg(name, file.errorString()).toStdString());
    }
    // This was only a probe; the request is given the path, not this handle.
    file.close();

    kit::HttpRequest request("POST", QStringLiteral("/storage/upload"));
    request.setMultipart(storageUploadBody(path, name));
    request.onSendProgress = std::move(onProgress);
    const QJsonValue answer = co_await api::send(client, std::move(request));
    // api::send has already turned an absent body into {}, which passes here, so this refuses
    // lists and scalars only.
    if (!answer.isObject()) {
        throw AppFailure(FailureKind::unknown, QStringLiteral("Respuesta de subida inesperada"));
    }
    co_return answer.toObject();
}

// path and name are taken by value because postStorageUpload holds references to them while this
// coroutine waits.
QCoro::Task<QString> uploadToStorage(kit::HttpClient &client, QString path, QString name, kit::HttpProgress onProgress)
{
    const QJsonObject uploaded = co_await postStorageUpload(client, path, name, std::move(onProgress));
    const QString id = json::text(uploaded.value(QLatin1StringView("id")));
    if (!id.isEmpty()) {
        // A presigned URL is preferred, but the upload already succeeded: any failure here only falls back.
        QString url;
        try {
            const QJsonValue answer
                = co_await api::get(client, QStringLiteral("/storage/files/%1/presigned").arg(api::seg(id)));
            // An answer that is no object leaves url empty, which leads to the same fallback as an
            // exception. Calling seg inside the try block puts an id it refuses on that path too.
            if (answer.isObject()) {
                url = firstNotNull(answer.toObject(), {QLatin1StringView("url"), QLatin1StringView("presigned_url")});
            }
        } catch (const std::exception &) { }
        if (!url.isEmpty()) {
            co_return url;
        }
    }
    // In the upload's own answer the presigned address ranks first, and path is the last resort.
    co_return firstNotNull(
        uploaded, {QLatin1StringView("presigned_url"), QLatin1StringView("url"), QLatin1StringView("path")});
}

// Case does not matter and only the end counts: Photo.JPG gives image/jpeg, while a.jpg.zip gives
// the generic type. No suffix in the table ends with another, so its order is free.
QString mimeFromName(const QString &name)
{
    static const std::pair<const char *, const char *> table[] = {{".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".png", "image/png"}, {".gif", "image/gif"}, {".webp", "image/webp"}, {".pdf", "application/pdf"},
        {".mp4", "video/mp4"}, {".mp3", "audio/mpeg"}, {".ogg", "audio/ogg"}, {".oga", "audio/ogg"}};
    const QString lower = name.toLower();
    for (const auto &[suffix, mime] : table) {
        if (lower.endsWith(QLatin1StringView(suffix))) {
            return QString::fromLatin1(mime);
        }
    }
    return QStringLiteral("application/octet-stream");
}

// This list is separate from the table in mimeFromName, so a new image type has to be added to
// both.
bool isImageFileName(const QString &name)
{
    static const char *const suffixes[] = {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp"};
    const QString lower = name.toLower();
    for (const char *suffix : suffixes) {
        if (lower.endsWith(QLatin1StringView(suffix))) {
            return true;
        }
    }
    return false;
}

} // namespace tervanis
