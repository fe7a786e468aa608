/*
 * Fetches the supervisor's figures over HTTP, decodes them into entities and offers them to views
 * through providers. A provider obtains the shared repository, the repository sends a request with
 * its client, and the answer's "data" member is turned into entities. The dashboard takes a longer
 * route: it keeps the raw response bytes as well, because the key order of two maps is lost in the
 * decoded object and has to be read again from the text. The calls, agents and dashboard streams
 * are fed by livePoll with one shared period, while the two reports are plain futures.
 */
#include "supervisor_repository.h"

#include "core/network/api_client.h"
#include "core/network/http_error_mapping.h"
#include "kit/http/http_client.h"
#include "data/repositories/json_object_answer.h"
#include "data/repositories/live_poll.h"
#include "data/repositories/repository_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace tervanis {

namespace {
// Works for an entity type that has a static fromJson taking a QJsonObject; the result keeps the
// order in which api::asList yields the objects.
template<typename T>
QList<T> readList(const QJsonValue &value)
{
    QList<T> out;
    for (const QJsonObject &object : api::asList(value)) {
        out.append(T::fromJson(object));
    }
    return out;
}

// The two-argument arg() fills both places in one pass, so an id segment that itself contains text
// like %2F is not mistaken for the second placeholder, as it could be with two chained calls. The
// action is inserted as it stands, so it must already be valid path text.
QString agentPath(const QString &agentId, const char *action)
{
    return QStringLiteral("/contact-center/supervisor/agents/%1/%2").arg(api::seg(agentId), QLatin1String(action));
}

// The action may span several segments: stopSpy passes "spy/stop", and its slash stays a path
// separator because only the id goes through api::seg.
QString conversationPath(const QString &conversationId, const char *action)
{
    return QStringLiteral("/contact-center/supervisor/conversations/%1/%2")
        .arg(api::seg(conversationId), QLatin1String(action));
}

// The keys of one object nested in a JSON text, in the order they are written there. QJsonObject keeps its keys
// sorted, so the order a server gives to a map (statuses, channels) can only be read from the text itself.
class JsonKeyOrderReader
{
public:
    // Only a reference to the bytes is kept, so they must outlive the reader; a temporary must not
    // be passed.
    explicit JsonKeyOrderReader(const QByteArray &text) : m_text(text) { }

    // The keys of the object reached from the top through path (object keys only); nothing when the text is
    // not well formed or the path leads elsewhere. A key written twice counts once, at its first place.
    std::optional<QStringList> keysAt(const QStringList &path)
    {
        // Cursor, path and result are set afresh, so one reader can be asked for several paths in
        // turn. Each call scans the text from its start.
        m_pos = 0;
        m_path = path;
        m_found.reset();
        // The whole text is read even after the object was found, and only white space may follow
        // the top value. Trailing characters therefore discard keys that were already collected.
        if (!value(0) || (skipSpace(), m_pos != m_text.size())) {
            return std::nullopt;
        }
        // A well-formed text without the wanted object gives nothing, while an object that is
        // present but empty gives an empty list.
        return m_found;
    }

private:
    // Each nesting level costs a recursive call, so this bounds stack use. The top value has depth
    // 0; a value at depth 257 makes the whole read fail.
    static constexpr int maxDepth = 256;

    void skipSpace()
    {
        while (m_pos < m_text.size()
            && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r' || m_text[m_pos] == '\t')) {
            ++m_pos;
        }
    }

    // The string at the cursor, decoded; the cursor moves past its closing quote.
    std::optional<QString> string()
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != '"') {
            return std::nullopt;
        }
        const qsizetype start = m_pos;
        ++m_pos;
        // Set by a backslash for exactly one following character, so an escaped quote does not end
        // the string, whereas a quote after two backslashes does. Scanning bytes is enough, since
        // the bytes of a multi-byte UTF-8 character never equal a quote or a backslash.
        bool escaped = false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                // The token keeps both quotes so that it can be wrapped in brackets as a
                // one-element array below; the plain case cuts them off again.
                const QByteArray token = m_text.mid(start, m_pos - start);
                if (!token.contains('\\')) {
                    return QString::fromUtf8(token.mid(1, token.size() - 2));
                }
                // Escapes are rare in keys: let the full decoder read this one string.
                const QJsonDocument one = QJsonDocument::fromJson('[' + token + ']');
                if (!one.isArray()) {
                    return std::nullopt;
                }
                return one.array().at(0).toString();
            }
        }
        return std::nullopt;
    }

    // Reads one value of any kind and leaves the cursor just behind it. After false the cursor
    // position means nothing and the callers give up at once. Arrays raise the depth but not
    // m_onPath, so an object inside an array can't match the path: in {"data":[{"x":{}}]} the
    // inner object has depth 2 while m_onPath is 1.
    bool value(int depth)
    {
        if (depth > maxDepth) {
            return false;
        }
        skipSpace();
        if (m_pos >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_pos];
        if (c == '{') {
            return object(depth);
        }
        if (c == '[') {
            ++m_pos;
            skipSpace();
            // Handled before the loop, because the loop expects a value first and would reject the
            // closing bracket.
            if (m_pos < m_text.size() && m_text[m_pos] == ']') {
                ++m_pos;
                return true;
            }
            for (;;) {
                if (!value(depth + 1)) {
                    return false;
                }
                skipSpace();
                if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text[m_pos] == ']') {
                    ++m_pos;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            return string().has_value();
        }
        // Numbers, true, false and null run up to the next delimiter. At least one character must
        // be taken, which is what rejects [1,]: after the comma the scan stops at the bracket with
        // nothing read.
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && !QByteArrayView(",]} \n\r\t").contains(m_text[m_pos])) {
            ++m_pos;
        }
        return m_pos > start;
    }

    // Expects the cursor on the opening brace. For the path data, agents_by_status, the top object
    // has depth 0 and m_onPath 0; the key "data" raises m_onPath to 1, "agents_by_status" inside
    // it raises it to 2, and the object at depth 2 is the wanted one because the path has two
    // keys.
    bool object(int depth)
    {
        // This object is the one asked for when every key on the way matched the path.
        const bool wanted = m_onPath == depth && depth == m_path.size();
        ++m_pos;
        QStringList keys;
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            ++m_pos;
            if (wanted) {
                m_found = keys;
            }
            return true;
        }
        for (;;) {
            skipSpace();
            const std::optional<QString> key = string();
            if (!key) {
                return false;
            }
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':') {
                return false;
            }
            ++m_pos;
            if (wanted && !keys.contains(*key)) {
                keys.append(*key);
            }
            // The depth test comes before at(), which must not be called with an index past the
            // end of the path.
            const bool follows = m_onPath == depth && depth < m_path.size() && *key == m_path.at(depth);
            if (follows) {
                ++m_onPath;
            }
            const bool ok = value(depth + 1);
            // Undone before the result is tested, so m_onPath is back at 0 after a failed read too
            // and the next keysAt() starts correctly.
            if (follows) {
                --m_onPath;
            }
            if (!ok) {
                return false;
            }
            skipSpace();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == '}') {
                ++m_pos;
                if (wanted) {
                    m_found = keys; // a key written twice at the top wins last, as in the decoded object
                }
                return true;
            }
            return false;
        }
    }

    const QByteArray &m_text;
    qsizetype m_pos = 0;
    QStringList m_path;
    // How many leading keys of the path the objects around the cursor have matched; equal to the
    // current depth only while the cursor is on the path.
    int m_onPath = 0;
    std::optional<QStringList> m_found;
};

// Puts the entries of a map read from the decoded object back into the order the server wrote its keys in.
template<typename Entry, typename KeyOf>
QList<Entry> inWrittenOrder(const QList<Entry> &entries, const std::optional<QStringList> &keys, KeyOf keyOf)
{
    // Without a readable key order the decoded, sorted order stands.
    if (!keys) {
        return entries;
    }
    QList<Entry> ordered;
    ordered.reserve(entries.size());
    // Entries away, ready with the written keys ready, away come out as ready, away. A key without
    // an entry adds nothing, and the break takes one entry per key.
    for (const QString &key : *keys) {
        for (const Entry &entry : entries) {
            if (keyOf(entry) == key) {
                ordered.append(entry);
                break;
            }
        }
    }
    // Reordering must not lose an entry: if three entries meet keys that match only two of them,
    // the original list is returned whole.
    return ordered.size() == entries.size() ? ordered : entries;
}
} // namespace

// The client is shared with its other owners and is dereferenced by every request without a test,
// so it must not be null.
ApiSupervisorRepository::ApiSupervisorRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client))
{ }

QCoro::Task<QList<SupActiveCall>> ApiSupervisorRepository::activeCalls()
{
    const QJsonObject body
        = api::requireObject(co_await api::get(*m_client, "/contact-center/supervisor/active-calls"));
    co_return readList<SupActiveCall>(body.value("data"));
}

QCoro::Task<QList<SupAgent>> ApiSupervisorRepository::agents()
{
    const QJsonObject body = api::requireObject(co_await api::get(*m_client, "/contact-center/supervisor/agents"));
    co_return readList<SupAgent>(body.value("data"));
}

// Calls the client directly because the raw bytes are needed beside the decoded JSON, and so
// translates HttpError itself.
QCoro::Task<SupDashboard> ApiSupervisorRepository::dashboard()
{
    std::optional<kit::HttpResponse> response;
    try {
        response = co_await m_client->get(QStringLiteral("/contact-center/supervisor/dashboard"));
    } catch (const kit::HttpError &) {
        // The exception is fetched inside the handler, where it is still current. As the handler
        // always throws, response is set whenever the code below is reached.
        throw mapHttpError(std::current_exception());
    }
    // An answer without JSON, or with null, counts as an empty object and passes requireObject.
    const QJsonValue answer
        = response->json.isUndefined() || response->json.isNull() ? QJsonValue(QJsonObject {}) : response->json;
    const QJsonObject data = api::requireObject(answer).value("data").toObject();
    SupDashboard dashboard = SupDashboard::fromJson(data);

    // Statuses and channels are maps whose order the server chose; the decoded object sorts them.
    JsonKeyOrderReader reader(response->bytes);
    dashboard.agentsByStatus = inWrittenOrder(dashboard.agentsByStatus,
        reader.keysAt({QStringLiteral("data"), QStringLiteral("agents_by_status")}),
        [](const QPair<QString, qint64> &entry) { return entry.first; });
    const std::optional<QStringList> channelKeys
        = reader.keysAt({QStringLiteral("data"), QStringLiteral("queues_by_channel")});
    // The queues are built again from the raw map, key by key, instead of being sorted, so no
    // channel name has to be matched inside SupQueueStat.
    if (channelKeys) {
        const QJsonObject channels = data.value("queues_by_channel").toObject();
        QList<SupQueueStat> queues;
        for (const QString &key : *channelKeys) {
            if (channels.value(key).isObject()) {
                queues.append(SupQueueStat::fromJson(channels.value(key).toObject()));
            }
        }
        // The new list is used only when it has as many queues as fromJson produced; otherwise the
        // decoded order is kept, so no queue disappears from the view.
        if (queues.size() == dashboard.queues.size()) {
            dashboard.queues = queues;
        }
    }
    co_return dashboard;
}

// The "reason" key is sent even when the reason is empty, as it is by default.
QCoro::Task<> ApiSupervisorRepository::forceLogout(QString agentId, QString reason)
{
    const QString path = agentPath(agentId, "force-logout");
    const QJsonObject body {{"reason", reason}};
    co_await api::post(*m_client, path, body);
}

// There is no JSON body here, so the request is built by hand and goes through api::send instead
// of api::post.
QCoro::Task<> ApiSupervisorRepository::forceReady(QString agentId)
{
    const QString path = agentPath(agentId, "force-ready");
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<> ApiSupervisorRepository::broadcast(QString message, QStringList agentIds, QString type)
{
    const QJsonObject body {{"message", message}, {"type", type}, {"agents", QJsonArray::fromStringList(agentIds)}};
    co_await api::post(*m_client, QStringLiteral("/contact-center/supervisor/broadcast"), body);
}

QCoro::Task<> ApiSupervisorRepository::reassign(QString conversationId, QString toAgentId)
{
    const QString path = conversationPath(conversationId, "reassign");
    const QJsonObject body {{"to_agent_id", toAgentId}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiSupervisorRepository::startSpy(QString conversationId, QString mode, QString supervisorExtension)
{
    const QString path = conversationPath(conversationId, "spy");
    const QJsonObject body {{"mode", mode}, {"supervisor_extension", supervisorExtension}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiSupervisorRepository::stopSpy(QString conversationId)
{
    const QString path = conversationPath(conversationId, "spy/stop");
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<QList<AbandonmentHour>> ApiSupervisorRepository::abandonment(QString date)
{
    const kit::HttpQuery query {{"date", date}};
    const QJsonObject body = api::requireObject(
        co_await api::get(*m_client, QStringLiteral("/contact-center/reports/abandonment"), query));
    co_return readList<AbandonmentHour>(body.value("data"));
}

// Accepts two shapes of answer: the report inside "data", or the report as the top-level object
// when "data" is missing or not an object.
QCoro::Task<SlaReport> ApiSupervisorRepository::slaReport()
{
    const QJsonObject body = api::requireObject(co_await api::get(*m_client, "/contact-center/reports/sla"));
    const QJsonValue data = body.value("data");
    co_return SlaReport::fromJson(data.isObject() ? data.toObject() : body);
}

const kit::Provider<std::shared_ptr<ApiSupervisorRepository>> supervisorRepositoryProvider {
    "supervisorRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiSupervisorRepository>(ref.watch(httpClientProvider)); }};

const kit::Provider<std::chrono::milliseconds> supervisorPollPeriodProvider {
    "supervisorPollPeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(6000); }};

// The fetch lambda holds its own shared pointer, so the repository stays alive for as long as the
// poll keeps the lambda.
const kit::AutoDisposeStreamProvider<QList<SupActiveCall>> supervisorCallsProvider {
    "supervisorCallsProvider", [](kit::Ref &ref) {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        return livePoll<QList<SupActiveCall>>(
            ref, [repository] { return repository->activeCalls(); }, ref.watch(supervisorPollPeriodProvider));
    }};

const kit::AutoDisposeStreamProvider<QList<SupAgent>> supervisorAgentsProvider {
    "supervisorAgentsProvider", [](kit::Ref &ref) {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        return livePoll<QList<SupAgent>>(
            ref, [repository] { return repository->agents(); }, ref.watch(supervisorPollPeriodProvider));
    }};

const kit::AutoDisposeStreamProvider<SupDashboard> supervisorDashboardProvider {
    "supervisorDashboardProvider", [](kit::Ref &ref) {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        return livePoll<SupDashboard>(
            ref, [repository] { return repository->dashboard(); }, ref.watch(supervisorPollPeriodProvider));
    }};

// One future per date. The reference to the date is read only while calling abandonment(), which
// takes it by value, so nothing depends on it after the first suspension.
const kit::AutoDisposeFutureProviderFamily<QList<AbandonmentHour>, QString> supervisorAbandonmentProvider {
    "supervisorAbandonmentProvider", [](kit::Ref &ref, const QString &date) -> QCoro::Task<QList<AbandonmentHour>> {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        co_return co_await repository->abandonment(date);
    }};

const kit::AutoDisposeFutureProvider<SlaReport> supervisorSlaProvider {
    "supervisorSlaProvider", [](kit::Ref &ref) -> QCoro::Task<SlaReport> {
        const auto repository = ref.watch(supervisorRepositoryProvider);
        co_return co_await repository->slaReport();
    }};

} // namespace tervanis
