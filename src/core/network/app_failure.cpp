/*
 * Builds the failure value for remote operations together with its log text, which the constructor
 * renders once through toString() and failureKindName().
 */
#include "app_failure.h"

namespace tervanis {

QString failureKindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::network:
        return QStringLiteral("network");
    case FailureKind::unauthorized:
        return QStringLiteral("unauthorized");
    case FailureKind::forbidden:
        return QStringLiteral("forbidden");
    case FailureKind::notFound:
        return QStringLiteral("notFound");
    case FailureKind::extensionInactive:
        return QStringLiteral("extensionInactive");
    case FailureKind::rateLimited:
        return QStringLiteral("rateLimited");
    case FailureKind::server:
        return QStringLiteral("server");
    case FailureKind::unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

// m_what is declared last, so the fields toString() reads are already set; what() returns a
// pointer into it, valid no longer than this object.
AppFailure::AppFailure(FailureKind kind, std::optional<QString> message, std::optional<int> status)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_status(status)
    , m_what(toString().toUtf8())
{
}

QString AppFailure::toString() const
{
    const QString null = QStringLiteral("null");
    // The three-argument arg() substitutes in one pass, so a "%1" inside the message stays as it
    // is.
    return QStringLiteral("AppFailure(%1, %2, %3)")
        .arg(failureKindName(m_kind), m_status ? QString::number(*m_status) : null, m_message.value_or(null));
}

} // namespace tervanis
