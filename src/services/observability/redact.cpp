#include "redact.h"

#include <QRegularExpression>

namespace tervanis {

QString redactSecrets(const QString &text)
{
    static const QRegularExpression queryToken(
        QStringLiteral(R"(([?&](?:token|access_token|refresh_token|api_key)=)[^&\s"'#]*)"));
    static const QRegularExpression bearer(QStringLiteral(R"((Bearer\s+)[A-Za-z0-9\-._~+/]+=*)"));
    QString out = text;
    out.replace(queryToken, QStringLiteral("\\1<redactado>"));
    out.replace(bearer, QStringLiteral("\\1<redactado>"));
    return out;
}

} // namespace tervanis
