#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace tervanis {

// Sets up the error-reporting client (release, environment, no personal data, every text redacted before it
// leaves), makes it the crash log's forwarder, then runs the rest of start-up and returns its exit code.
int initSentry(const std::function<int()> &appRunner);

// Sends one report tagged with where it was recorded. Not awaited; a failure to send never reaches the caller.
void sentryCapture(const QString &error, const QString &stack, const QString &source);

// The user of every later report: id, plus "ext" and "tenant" when not empty.
void sentryIdentify(const QString &ext, const QString &tenantId, const QString &userId);
void sentryClearUser();

// The report as it is sent, before scrubbing.
QJsonObject buildErrorEvent(const QString &error, const QString &stack, const QString &source);

// The before-send step: every text of the event (message, exception, breadcrumbs, request data, tags) passes
// through redactSecrets. No event is dropped.
QJsonObject scrubErrorEvent(const QJsonObject &event);

} // namespace tervanis
