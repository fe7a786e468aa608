#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace tervanis {

enum class FailureKind { network, unauthorized, forbidden, notFound, extensionInactive, rateLimited, server, unknown };

QString failureKindName(FailureKind kind);

// The one failure type of remote operations. Screens map the kind to a fixed message; status and message are
// for logs and diagnostics.
class AppFailure : public std::exception
{
public:
    explicit AppFailure(FailureKind kind, std::optional<QString> message = std::nullopt,
                        std::optional<int> status = std::nullopt);

    FailureKind kind() const { return m_kind; }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<int> &status() const { return m_status; }

    // "AppFailure(kind, status, message)", absent values as "null".
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    FailureKind m_kind;
    std::optional<QString> m_message;
    std::optional<int> m_status;
    QByteArray m_what;
};

} // namespace tervanis
