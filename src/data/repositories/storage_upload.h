#pragma once

// Channel back-ends take a URL, not file bytes: a local file is first stored on the platform and its URL used.

#include "kit/http/http_types.h"

#include <QString>

#include <QCoroTask>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Streams the file from disk to "/storage/upload" and returns a URL for it, preferring a presigned one; "" when
// none came back. A failed upload throws AppFailure; an unreadable local file throws std::runtime_error.
QCoro::Task<QString> uploadToStorage(
    kit::HttpClient &client, QString path, QString name, kit::HttpProgress onProgress = {});

// The multipart body of a storage upload: the streamed file (typed by its name) and its name as a field.
kit::HttpMultipart storageUploadBody(const QString &path, const QString &name);

// POSTs the file to "/storage/upload" and returns its answer, which must be an object.
QCoro::Task<QJsonObject> postStorageUpload(
    kit::HttpClient &client, const QString &path, const QString &name, kit::HttpProgress onProgress = {});

QString mimeFromName(const QString &name);
bool isImageFileName(const QString &name);

} // namespace tervanis
