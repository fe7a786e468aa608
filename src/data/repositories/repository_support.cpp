/*
 * Two routes lead from a request to its data. send, reached through get, post, put, patch and del,
 * awaits the client and returns the parsed body, from which the envelope readers further down pick
 * lists or objects without reporting an unexpected shape as an error. getRows asks for raw bytes
 * instead and has readRows locate the list's elements with findRowSpans and parse them one by one,
 * falling back to the whole document when the text is unusual. Both routes pass client errors
 * through mapHttpError. Nothing is shared between calls, but the client is held by reference and
 * must outlive the task.
 */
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
    // The optional lets the response be declared outside the try block, with no empty response to
    // construct, and still be read after it.
    std::optional<kit::HttpResponse> response;
    try {
        response = co_await client.send(std::move(request));
    } catch (const kit::HttpError &) {
        throw mapHttpError(std::current_exception());
    }
    // A large list is read into entities by the caller and then dropped with its document.
    releaseFreedHeapSoon(response->bytes.size());
    // Lets callers read a body-less answer as an object without a special case; false, 0 and ""
    // are real values and pass through.
    if (response->json.isUndefined() || response->json.isNull()) {
        co_return QJsonValue(QJsonObject{});
    }
    co_return response->json;
}

// Not a coroutine itself: the references path and query are read before this returns, and only the
// finished request moves into send's task.
QCoro::Task<QJsonValue> get(kit::HttpClient &client, const QString &path, const kit::HttpQuery &query)
{
    kit::HttpRequest request("GET", path);
    request.query = query;
    return send(client, std::move(request));
}

namespace {

// Exactly the four characters JSON allows as white space; form feed and vertical tab, which
// isspace accepts, are not among them.
bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the rows of text[key] are: the list's brackets and each element's text, found by following strings and
// nesting only. False when the text is not an object with one plainly spelled key holding a list: the caller then
// reads the whole document instead.
struct RowSpans
{
    qsizetype listBegin = -1; // the '['
    qsizetype listEnd = -1; // after the ']'
    QList<std::pair<qsizetype, qsizetype>> rows; // [begin, end) of each element
};

// One pass without building any JSON values. For {"items":[{"a":1},2]} and key items, the '[' at
// offset 9 sets listBegin to 9 and the first row to start at 10; the comma at 17 closes row [10,
// 17), the ']' at 19 closes row [18, 19) and sets listEnd to 20. It does not validate: readRows
// parses the envelope and each row afterwards, so malformed text may still yield spans here.
std::optional<RowSpans> findRowSpans(const QByteArray &text, QLatin1StringView key)
{
    const char *data = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && isJsonSpace(data[i])) {
        ++i;
    }
    if (i == size || data[i] != '{') {
        return std::nullopt;
    }
    RowSpans spans;
    // Depth is 1 directly inside the outer object and 2 directly inside the wanted list. Only
    // commas met at depth 2 with inList set separate rows; deeper ones belong to a row's own
    // content.
    int depth = 0;
    bool inList = false;
    qsizetype rowBegin = -1;
    qsizetype keyBegin = -1;
    qsizetype keyEnd = -1;
    for (; i < size; ++i) {
        const char c = data[i];
        if (c == '"') {
            const qsizetype opening = i;
            bool escaped = false;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. Consuming strings whole also keeps brackets, commas and colons inside them
            // away from the switch below.
            for (++i; i < size && data[i] != '"'; ++i) {
                if (data[i] == '\\') {
                    escaped = true;
                    ++i;
                }
            }
            if (i >= size) {
                return std::nullopt;
            }
            // Keys and text values look alike here, so the last string at depth 1 is noted and the
            // ':' case decides, since only a key is followed by a colon. A value containing an
            // escape also ends the scan, which merely costs the whole-document read.
            if (depth == 1) {
                if (escaped) {
                    return std::nullopt; // a key spelled with escapes could be the one asked for
                }
                keyBegin = opening + 1;
                keyEnd = i;
            }
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (inList && depth == 2) {
                if (c != ']') {
                    return std::nullopt; // the list closed by a brace: let the parser report it
                }
                // Tells [] from a trailing comma: [] has no rows, while [1,] gets an empty second
                // row, which readRows then rejects as it would not parse to one element.
                const QByteArrayView last = QByteArrayView(data + rowBegin, i - rowBegin).trimmed();
                if (!last.isEmpty() || !spans.rows.isEmpty()) {
                    spans.rows.append({rowBegin, i});
                }
                spans.listEnd = i + 1;
                inList = false;
            }
            if (--depth == 0) {
                // Only white space may follow the outer brace, and the key must have been met with
                // a list; otherwise the whole-document parser decides.
                for (++i; i < size && isJsonSpace(data[i]); ++i) { }
                if (i != size || spans.listBegin < 0) {
                    return std::nullopt;
                }
                return spans;
            }
            break;
        case ',':
            if (inList && depth == 2) {
                spans.rows.append({rowBegin, i});
                rowBegin = i + 1;
            }
            break;
        case ':':
            if (depth == 1 && keyBegin >= 0 && QLatin1StringView(data + keyBegin, keyEnd - keyBegin) == key) {
                if (spans.listBegin >= 0) {
                    return std::nullopt; // the key twice
                }
                for (++i; i < size && isJsonSpace(data[i]); ++i) { }
                if (i == size || data[i] != '[') {
                    return std::nullopt;
                }
                spans.listBegin = i;
                rowBegin = i + 1;
                inList = true;
                // The loop steps past this '[' without the bracket case seeing it, so its level is
                // counted here.
                ++depth;
            }
            keyBegin = -1;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

// The answer's body as a JSON value; a scalar body, which the document parser refuses, is read as the HTTP client
// reads it. Nothing when the body is not JSON.
std::optional<QJsonValue> parseWholeBody(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    const QByteArray trimmed = bytes.trimmed();
    // An empty body is Undefined rather than an error: readRows then finds no list under the key
    // and succeeds with no rows.
    if (trimmed.isEmpty()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        return std::nullopt;
    }
    // Brackets make a scalar into a document: 5 is parsed as [5] and taken out again. The size
    // check refuses text such as 1,2, which would otherwise pass as a list of two.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1) {
        return std::nullopt;
    }
    return wrapped.array().at(0);
}

// Walks JSON text just far enough to list the keys of one object in the order written.
class JsonKeyOrderScanner
{
public:
    // The text is not owned and must outlive the scanner. The position only moves forward and
    // keysAt does not rewind it, so one scanner serves one call.
    explicit JsonKeyOrderScanner(QByteArrayView text) : m_data(text.data()), m_size(text.size()) { }

    QStringList keysAt(const QStringList &path) { return objectKeys(path, 0); }

private:
    void space()
    {
        while (m_at < m_size && isJsonSpace(m_data[m_at])) {
            ++m_at;
        }
    }

    // Expects the position on the opening quote and leaves it just after the closing one; false
    // when the text ends first.
    bool skipString()
    {
        for (++m_at; m_at < m_size && m_data[m_at] != '"'; ++m_at) {
            if (m_data[m_at] == '\\') {
                ++m_at;
            }
        }
        if (m_at >= m_size) {
            return false;
        }
        ++m_at;
        return true;
    }

    std::optional<QString> string()
    {
        const qsizetype begin = m_at;
        if (!skipString()) {
            return std::nullopt;
        }
        // The document parser decodes the escapes.
        QJsonParseError error;
        const QJsonDocument wrapped
            = QJsonDocument::fromJson("[" + QByteArray(m_data + begin, m_at - begin) + "]", &error);
        if (error.error != QJsonParseError::NoError) {
            return std::nullopt;
        }
        return wrapped.array().at(0).toString();
    }

    // Moves past one value of any type. Nested brackets are only counted, not matched by kind,
    // with strings skipped whole so that a brace inside one does not count; a scalar ends before a
    // comma, closing bracket or white space.
    bool skipValue()
    {
        space();
        if (m_at >= m_size) {
            return false;
        }
        if (m_data[m_at] == '"') {
            return skipString();
        }
        if (m_data[m_at] == '{' || m_data[m_at] == '[') {
            int depth = 0;
            while (m_at < m_size) {
                const char c = m_data[m_at];
                if (c == '"') {
                    if (!skipString()) {
                        return false;
                    }
                    continue;
                }
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    ++m_at;
                    return true;
                }
                ++m_at;
            }
            return false;
        }
        while (m_at < m_size && m_data[m_at] != ',' && m_data[m_at] != '}' && m_data[m_at] != ']'
            && !isJsonSpace(m_data[m_at])) {
            ++m_at;
        }
        return true;
    }

    // At an object: its keys when level is the end of the path, else what the path finds below it.
    QStringList objectKeys(const QStringList &path, qsizetype level)
    {
        space();
        if (m_at >= m_size || m_data[m_at] != '{') {
            return {};
        }
        ++m_at;
        // own is filled only at the end of the path, below only above it; the last line returns
        // whichever applies to this level.
        QStringList own;
        QStringList below;
        for (;;) {
            space();
            if (m_at >= m_size) {
                return {};
            }
            if (m_data[m_at] == '}') {
                ++m_at;
                break;
            }
            if (m_data[m_at] == ',') {
                ++m_at;
                continue;
            }
            const std::optional<QString> key = m_data[m_at] == '"' ? string() : std::nullopt;
            space();
            if (!key || m_at >= m_size || m_data[m_at] != ':') {
                return {};
            }
            ++m_at;
            space();
            // Descending consumes the nested object, as skipValue would, so the loop continues at
            // what follows it. A path key whose value is no object is skipped like any other.
            if (level < path.size() && *key == path.at(level) && m_at < m_size && m_data[m_at] == '{') {
                // A key written twice counts as its last value, as the parser reads it.
                below = objectKeys(path, level + 1);
            } else if (!skipValue()) {
                return {};
            }
            if (level == path.size()) {
                // A repeated key moves to its last place: {"b":1,"a":2,"b":3} gives a, b.
                own.removeOne(*key);
                own.append(*key);
            }
        }
        return level == path.size() ? own : below;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

} // namespace

// With an empty path the outer object's own keys are listed.
QStringList jsonKeysInTextOrder(QByteArrayView text, const QStringList &path)
{
    return JsonKeyOrderScanner(text).keysAt(path);
}

// Either route checks the surrounding JSON before the first callback, so a broken envelope reports
// no count and no rows. A broken row is found only on reaching it, after earlier rows have been
// handed over.
bool readRows(const QByteArray &text, QLatin1StringView key, const RowReader &readRow, const RowCount &expectRows)
{
    const std::optional<RowSpans> spans = findRowSpans(text, key);
    if (!spans) {
        const std::optional<QJsonValue> body = parseWholeBody(text);
        if (!body) {
            return false;
        }
        const QList<QJsonObject> rows = asList(body->toObject().value(key));
        if (expectRows) {
            expectRows(rows.size());
        }
        // The parsed rows have no text of their own any more, hence the empty view.
        for (const QJsonObject &row : rows) {
            readRow(row, {});
        }
        return true;
    }
    // Everything around the list must be JSON too.
    QJsonParseError error;
    // The list is cut out and replaced by an empty one, so {"items":[{"a":1},2]} is checked as
    // {"items":[]} and the rows are not parsed twice.
    const QByteArray envelope = text.left(spans->listBegin) + "[]" + text.mid(spans->listEnd);
    if (QJsonDocument::fromJson(envelope, &error); error.error != QJsonParseError::NoError) {
        return false;
    }
    // Counts every element, also those that are not objects and never reach readRow: the example
    // above announces 2 and hands over 1. Treat it as an upper limit, good for reserving space.
    if (expectRows) {
        expectRows(spans->rows.size());
    }
    QByteArray one;
    for (const auto &[begin, end] : spans->rows) {
        // Unlike clear(), resize(0) keeps the buffer's capacity, so later rows reuse it.
        one.resize(0);
        one.append('[');
        one.append(text.constData() + begin, end - begin);
        one.append(']');
        const QJsonDocument element = QJsonDocument::fromJson(one, &error);
        if (error.error != QJsonParseError::NoError || element.array().size() != 1) {
            return false;
        }
        const QJsonValue value = element.array().at(0);
        if (value.isObject()) {
            // The view points into text and is valid only as long as text is; a reader that keeps
            // it longer must copy it.
            readRow(value.toObject(), QByteArrayView(text.constData() + begin, end - begin));
        }
    }
    return true;
}

// The path and callbacks are taken by value so that they survive the suspension. key is only a
// view, so its characters must stay alive until the task ends, as a literal's do.
QCoro::Task<> getRows(
    kit::HttpClient &client, QString path, QLatin1StringView key, RowReader readRow, RowCount expectRows)
{
    kit::HttpRequest request("GET", path);
    request.responseType = kit::HttpResponseType::bytes;
    std::optional<kit::HttpResponse> response;
    try {
        response = co_await client.send(std::move(request));
    } catch (const kit::HttpError &) {
        throw mapHttpError(std::current_exception());
    }
    if (!readRows(response->bytes, key, readRow, expectRows)) {
        // The request is copied out first: the order in which arguments are evaluated is not
        // fixed, and the same call moves the whole response away.
        kit::HttpRequest sent = response->request;
        throw mapHttpError(std::make_exception_ptr(kit::HttpError(kit::HttpErrorType::unknown,
            QStringLiteral("answer is not valid JSON"), std::move(sent), std::move(*response))));
    }
    releaseFreedHeapSoon(response->bytes.size());
}

namespace {
// Shared by post, put and patch, which differ only in the method. Like get, it reads its reference
// parameters before returning and leaves the waiting to send.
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
    // A slash inside an identifier stays within its segment: a/b becomes a%2Fb. The encoded result
    // is plain ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

// Digits and a minus sign need no encoding, and a number can be neither empty nor a dot segment,
// so this overload does not throw.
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

// Empty lists are passed over: with key items, {"items":[],"data":{"items":[{"id":1}]}} gives the
// inner row. Emptiness is judged before asList drops non-objects, so a list of plain numbers still
// ends the search, with an empty result.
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

// Unlike unwrap, an empty list under key settles the matter and data is not consulted.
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

// Here data takes precedence over key, the reverse of unwrapKeyThenData. An object without a
// fitting list reaches the last line and comes out empty.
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

// Keeps "no record" apart from a bare record: {"data":null} gives nothing, {"id":1} gives itself,
// and {"data":{}} gives an empty object, not nothing.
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

// More lenient than unwrapMap: for {"data":null,"ok":true} it returns the whole body where
// unwrapMap returns nothing.
QJsonObject data(const QJsonValue &body)
{
    const QJsonValue inner = body.toObject().value(QStringLiteral("data"));
    return inner.isObject() ? inner.toObject() : body.toObject();
}

// Without acceptTopLevelList a bare list reads as an empty object below and so gives no messages.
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

// Rethrowing is how the type behind an exception_ptr is examined. The pointer must hold an
// exception, since rethrowing a null one is undefined; anything other than an AppFailure gives
// false.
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
