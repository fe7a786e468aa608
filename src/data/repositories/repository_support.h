#pragma once

// What every API repository shares: one request through the shared client with its failures turned into
// AppFailure, path segments escaped, and the tolerant envelope readers that pick the payload out of an answer.

#include "core/network/app_failure.h"
#include "kit/http/http_types.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <functional>

#include <QCoroTask>

namespace kit {
class HttpClient;
}

namespace tervanis::api {

// Sends the request and returns the answer's body (an absent body reads as {}). Errors of the HTTP client are
// thrown as AppFailure; anything else passes through unchanged.
QCoro::Task<QJsonValue> send(kit::HttpClient &client, kit::HttpRequest request);
QCoro::Task<QJsonValue> get(kit::HttpClient &client, const QString &path, const kit::HttpQuery &query = {});
QCoro::Task<QJsonValue> post(kit::HttpClient &client, const QString &path, const QJsonValue &body = QJsonObject{});
QCoro::Task<QJsonValue> put(kit::HttpClient &client, const QString &path, const QJsonValue &body = QJsonObject{});
QCoro::Task<QJsonValue> patch(kit::HttpClient &client, const QString &path, const QJsonValue &body = QJsonObject{});
QCoro::Task<QJsonValue> del(kit::HttpClient &client, const QString &path);
// As asList(get(path)[key]) for answers that may be large: each object row is handed to readRow in order, parsed
// one at a time from the received text, so the parsed form of the whole answer never exists. Failures and bodies
// that are not JSON throw as with get(); a body without a list under key has no rows.
// expectRows, when given, learns how many elements the list has before the first row comes.
// The row's own text comes along when the answer was read row by row (empty otherwise): what the parsed object no
// longer holds, such as the order of its keys, can still be read from it.
using RowReader = std::function<void(const QJsonObject &row, QByteArrayView text)>;
using RowCount = std::function<void(qsizetype elements)>;
QCoro::Task<> getRows(
    kit::HttpClient &client, QString path, QLatin1StringView key, RowReader readRow, RowCount expectRows = {});
// The same reading of an answer's text; false when the text is not JSON (some rows may have been read by then).
bool readRows(const QByteArray &text, QLatin1StringView key, const RowReader &readRow, const RowCount &expectRows = {});
// The keys of the object reached by following path from the JSON object in text, in the order the text writes
// them (a parsed object sorts its keys). Empty when the text does not read or the path leads to no object.
QStringList jsonKeysInTextOrder(QByteArrayView text, const QStringList &path);

// One path segment, percent-encoded so that an identifier can never change the path's shape ("." and ".."
// included). Throws AppFailure for an empty identifier, before any request is made.
QString seg(const QString &identifier);
QString seg(qint64 identifier);

// Envelope rules.
// The object elements of a list, in order; anything else gives an empty list.
QList<QJsonObject> asList(const QJsonValue &value);
// First non-empty list among body[key], body.data[key], body.data.
QList<QJsonObject> unwrap(const QJsonValue &body, const QString &key);
// body[key], then body.data, each only when a list (even empty).
QList<QJsonObject> unwrapKeyThenData(const QJsonValue &body, const QString &key);
// body.data when a list (even empty), else body[key] when a list, else body.data[key]; a top-level list as is.
QList<QJsonObject> unwrapList(const QJsonValue &body, const QString &key);
// body.data when a non-empty list, else empty.
QList<QJsonObject> unwrapDataList(const QJsonValue &body);
// body.data when an object, else body itself when it has no "data"; otherwise nothing.
std::optional<QJsonObject> unwrapMap(const QJsonValue &body);
// body.data when an object, else the body (an empty object when it is not one).
QJsonObject data(const QJsonValue &body);
// Message lists: body.data.messages, body.data, body.messages; with acceptTopLevelList a bare list first.
QList<QJsonObject> extract(const QJsonValue &body, bool acceptTopLevelList = false);

// True when a failure is the given kind (for the "not found is empty" style of deviation).
bool isKind(const std::exception_ptr &error, FailureKind kind);

} // namespace tervanis::api
