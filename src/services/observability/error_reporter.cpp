/*
 * Turns recorded errors into JSON events and posts them to the configured endpoint. initSentry()
 * registers sentryCapture() as the crash reporter's forwarder; from there an event is built, its
 * strings are redacted and it is sent by a coroutine nobody waits for. The signed-in user is kept
 * in s_user and added to events until it is cleared. Failures are dropped at both the building and
 * the sending stage, so reporting an error cannot raise another.
 */
#include "error_reporter.h"

#include "core/env/app_env.h"
#include "kit/http/http_client.h"
#include "services/observability/crash_reporter.h"
#include "services/observability/redact.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tervanis {

namespace {

struct ReportUser
{
    QString id;
    QString ext;
    QString tenant;
};

std::optional<ReportUser> s_user;

// One client for reports, without the bearer token or retries of the API client. Rebuilt when the endpoint
// settings change (tests point them at the stand-in).
struct ReportClient
{
    std::shared_ptr<kit::HttpClient> client;
    QString caFile;
    QPointer<QCoreApplication> app;
};

ReportClient &reportClient()
{
    static ReportClient holder;
    return holder;
}

std::shared_ptr<kit::HttpClient> clientForReports()
{
    ReportClient &holder = reportClient();
    const QString caFile = AppEnv::settings().extraCaFile;
    // The QPointer turns null when its application object dies, so a later application in the same
    // process gets a client of its own.
    if (!holder.client || holder.caFile != caFile || holder.app != QCoreApplication::instance()) {
        kit::HttpClientOptions options;
        options.connectTimeout = std::chrono::seconds(10);
        options.receiveTimeout = std::chrono::seconds(15);
        options.headers = {{"Content-Type", "application/json"}};
        if (!caFile.isEmpty()) {
            options.extraCaCertificates = kit::HttpClientOptions::loadCaFile(caFile);
        }
        holder.client = std::make_shared<kit::HttpClient>(options);
        holder.caFile = caFile;
        holder.app = QCoreApplication::instance();
        // Its network manager must not outlive the application object.
        QObject::connect(holder.app, &QObject::destroyed, [] { reportClient().client.reset(); });
    }
    return holder.client;
}

// Parameters are taken by value because the caller does not wait. The shared pointer also keeps a
// client alive for its running request when the holder switches to a new one.
QCoro::Task<> sendEvent(std::shared_ptr<kit::HttpClient> client, QString url, QJsonObject event)
{
    try {
        co_await client->post(url, event);
    } catch (...) {
        // Best effort: an unreachable or refusing endpoint is not the program's concern.
    }
}

// Walks the tree recursively and rebuilds it. An error text, for example, is reached through
// exception, values, the first array item and then value.
QJsonValue scrubValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return redactSecrets(value.toString());
    case QJsonValue::Array: {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray()) {
            out.append(scrubValue(item));
        }
        return out;
    }
    case QJsonValue::Object: {
        const QJsonObject in = value.toObject();
        QJsonObject out;
        for (auto it = in.begin(); it != in.end(); ++it) {
            // Only values are redacted; keys are copied unchanged.
            out.insert(it.key(), scrubValue(it.value()));
        }
        return out;
    }
    // Numbers, booleans and null hold no text to redact.
    default:
        return value;
    }
}

} // namespace

int initSentry(const std::function<int()> &appRunner)
{
    // Set before the runner starts, so errors during start-up are forwarded too, though
    // sentryCapture() drops them until an application object exists.
    CrashReporter::setForwarder(
        [](const QString &error, const QString &stack, const QString &source) { sentryCapture(error, stack, source); });
    return appRunner();
}

QJsonObject buildErrorEvent(const QString &error, const QString &stack, const QString &source)
{
    QJsonObject exception{{"type", "Error"}, {"value", error}};
    // The key is left out rather than sent empty; the stack goes along as one raw string, not
    // split into frames.
    if (!stack.isEmpty()) {
        exception.insert("stacktrace", QJsonObject{{"raw", stack}});
    }
    QJsonObject event{
        {"event_id", QUuid::createUuid().toString(QUuid::Id128)},
        {"timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"platform", "native"},
        {"level", "error"},
        {"release", AppEnv::settings().release},
        {"environment", "production"},
        {"tags", QJsonObject{{"source", source}}},
        {"exception", QJsonObject{{"values", QJsonArray{exception}}}},
    };
    if (s_user) {
        // Empty parts are omitted: extension "101" without a tenant gives data {"ext": "101"}. The
        // id is sent even when empty.
        QJsonObject data;
        if (!s_user->ext.isEmpty()) {
            data.insert("ext", s_user->ext);
        }
        if (!s_user->tenant.isEmpty()) {
            data.insert("tenant", s_user->tenant);
        }
        event.insert("user", QJsonObject{{"id", s_user->id}, {"data", data}});
    }
    return event;
}

QJsonObject scrubErrorEvent(const QJsonObject &event)
{
    return scrubValue(event).toObject();
}

void sentryCapture(const QString &error, const QString &stack, const QString &source)
{
    try {
        const QString url = AppEnv::settings().errorReportUrl;
        // Without an event loop (before start-up or after the end) nothing can be sent.
        if (url.isEmpty() || !QCoreApplication::instance()) {
            return;
        }
        // Building and redacting finish before the post starts, so the event reflects the user at
        // the time of the error, even if sentryClearUser() runs during the request.
        sendEvent(clientForReports(), url, scrubErrorEvent(buildErrorEvent(error, stack, source)));
    } catch (...) {
        // Reporting never disturbs the caller.
    }
}

void sentryIdentify(const QString &ext, const QString &tenantId, const QString &userId)
{
    // The order differs from the parameters: the struct starts with the id. All three are strings,
    // so the compiler would not notice a swap.
    s_user = ReportUser{userId, ext, tenantId};
}

void sentryClearUser()
{
    s_user.reset();
}

} // namespace tervanis
