#include "repository_support.h"

#include "core/network/http_error_mapping.h"
#include "data/heap_release.h"
#include "kit/http/http_client.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <optional>

namespace tervanis::api {

QCoro::Task<QJsonValue> send(kit::HttpClient &client, kit::HttpRequest request)
{
    std::optional<kit::HttpResponse> response;
    try {
        response = co_await client.send(std::move(request));
    } catch (const kit::HttpError &) {
        throw mapHttpError(std::current_exception());
    }
    // A large list is read into entities by the caller and then dropped with its document.
    releaseFreedHeapSoon(response->bytes.size());
    if (response->json.isUndefined() || response->json.isNull()) {
        co_return QJsonValue(QJsonObject{});
    }
    co_return response->json;
}

QCoro::Task<QJsonValue> get(kit::HttpClient &client, const QString &path, const kit::HttpQuery &query)
{
    kit::HttpRequest request("GET", path);
    request.query = query;
    return send(client, std::move(request));
}

namespace {

// The answer's body as a JSON value, parsed without copying the text; a scalar body, which the document parser
// refuses, is read as the HTTP client reads it. Nothing when the body is not JSON.
std::optional<QJsonValue> parseLargeBody(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    const QByteArray trimmed = bytes.trimmed();
    if (trimmed.isEmpty()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        return std::nullopt;
    }
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1) {
        return std::nullopt;
    }
    return wrapped.array().at(0);
}

} // namespace

QCoro::Task<QJsonValue> getLarge(kit::HttpClient &client, const QString &path, const kit::HttpQuery &query)
{
    kit::HttpRequest request("GET", path);
    request.query = query;
    request.responseType = kit::HttpResponseType::bytes;
    std::optional<kit::HttpResponse> response;
    try {
        response = co_await client.send(std::move(request));
    } catch (const kit::HttpError &) {
        throw mapHttpError(std::current_exception());
    }
    std::optional<QJsonValue> body = parseLargeBody(response->bytes);
    if (!body) {
        kit::HttpRequest sent = response->request;
        throw mapHttpError(std::make_exception_ptr(kit::HttpError(kit::HttpErrorType::unknown,
            QStringLiteral("answer is not valid JSON"), std::move(sent), std::move(*response))));
    }
    releaseFreedHeapSoon(response->bytes.size());
    response.reset();
    if (body->isUndefined() || body->isNull()) {
        co_return QJsonValue(QJsonObject{});
    }
    co_return std::move(*body);
}

namespace {
QCoro::Task<QJsonValue> withBody(kit::HttpClient &client, const QByteArray &method, const QString &path,
                                 const QJsonValue &body)
{
    kit::HttpRequest request(method, path);
    request.setJson(body);
    return send(client, std::move(request));
}
} // namespace

QCoro::Task<QJsonValue> post(kit::HttpClient &client, const QString &path, const QJsonValue &body)
{
    return withBody(client, "POST", path, body);
}

QCoro::Task<QJsonValue> put(kit::HttpClient &client, const QString &path, const QJsonValue &body)
{
    return withBody(client, "PUT", path, body);
}

QCoro::Task<QJsonValue> patch(kit::HttpClient &client, const QString &path, const QJsonValue &body)
{
    return withBody(client, "PATCH", path, body);
}

QCoro::Task<QJsonValue> del(kit::HttpClient &client, const QString &path)
{
    return send(client, kit::HttpRequest("DELETE", path));
}

QString seg(const QString &identifier)
{
    // An empty segment would address the collection itself, and "." or ".." would be removed from the path by
    // URL handling (QUrl turns even "%2E" back into "."), moving the request up the path: no request goes out.
    if (identifier.isEmpty() || identifier == u"." || identifier == u"..") {
        throw AppFailure(FailureKind::unknown, QStringLiteral("identificador no válido en la ruta: \"%1\"").arg(identifier));
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

QString seg(qint64 identifier)
{
    return QString::number(identifier);
}

QList<QJsonObject> asList(const QJsonValue &value)
{
    QList<QJsonObject> out;
    if (!value.isArray()) {
        return out;
    }
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (element.isObject()) {
            out.append(element.toObject());
        }
    }
    return out;
}

QList<QJsonObject> unwrap(const QJsonValue &body, const QString &key)
{
    const QJsonObject object = body.toObject();
    const QJsonValue data = object.value(QStringLiteral("data"));
    for (const QJsonValue &candidate : {object.value(key), data.isObject() ? data.toObject().value(key) : QJsonValue(),
                                        data}) {
        if (candidate.isArray() && !candidate.toArray().isEmpty()) {
            return asList(candidate);
        }
    }
    return {};
}

QList<QJsonObject> unwrapKeyThenData(const QJsonValue &body, const QString &key)
{
    const QJsonObject object = body.toObject();
    for (const QJsonValue &candidate : {object.value(key), object.value(QStringLiteral("data"))}) {
        if (candidate.isArray()) {
            return asList(candidate);
        }
    }
    return {};
}

QList<QJsonObject> unwrapList(const QJsonValue &body, const QString &key)
{
    if (body.isObject()) {
        const QJsonObject object = body.toObject();
        const QJsonValue data = object.value(QStringLiteral("data"));
        if (data.isArray()) {
            return asList(data);
        }
        if (object.value(key).isArray()) {
            return asList(object.value(key));
        }
        if (data.isObject() && data.toObject().value(key).isArray()) {
            return asList(data.toObject().value(key));
        }
    }
    return asList(body);
}

QList<QJsonObject> unwrapDataList(const QJsonValue &body)
{
    const QJsonValue data = body.toObject().value(QStringLiteral("data"));
    if (data.isArray() && !data.toArray().isEmpty()) {
        return asList(data);
    }
    return {};
}

std::optional<QJsonObject> unwrapMap(const QJsonValue &body)
{
    if (!body.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = body.toObject();
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (data.isObject()) {
        return data.toObject();
    }
    if (!object.contains(QStringLiteral("data"))) {
        return object;
    }
    return std::nullopt;
}

QJsonObject data(const QJsonValue &body)
{
    const QJsonValue inner = body.toObject().value(QStringLiteral("data"));
    return inner.isObject() ? inner.toObject() : body.toObject();
}

QList<QJsonObject> extract(const QJsonValue &body, bool acceptTopLevelList)
{
    if (acceptTopLevelList && body.isArray()) {
        return asList(body);
    }
    const QJsonObject object = body.toObject();
    const QJsonValue inner = object.value(QStringLiteral("data"));
    if (inner.isObject() && inner.toObject().value(QStringLiteral("messages")).isArray()) {
        return asList(inner.toObject().value(QStringLiteral("messages")));
    }
    if (inner.isArray()) {
        return asList(inner);
    }
    return asList(object.value(QStringLiteral("messages")));
}

bool isKind(const std::exception_ptr &error, FailureKind kind)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure &failure) {
        return failure.kind() == kind;
    } catch (...) {
        return false;
    }
}

} // namespace tervanis::api
