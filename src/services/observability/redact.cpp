/*
 * Masks credentials in text with regular expressions, at two strengths. redactForDisplay starts
 * with redactSecrets, then hides the caller's known values, and last the password-like fields and
 * JSON web tokens. The patterns are built on first use and shared by later calls.
 */
#include "redact.h"

#include <QRegularExpression>

#include <algorithm>

namespace tervanis {

QString redactSecrets(const QString &text)
{
    // A value ends at &, whitespace, a quote or #, so what follows stays readable:
    // "?token=abc&x=1" becomes "?token=<redactado>&x=1".
    static const QRegularExpression queryToken(
        QStringLiteral(R"(([?&](?:token|access_token|refresh_token|api_key)=)[^&\s"'#]*)"));
    static const QRegularExpression bearer(QStringLiteral(R"((Bearer\s+)[A-Za-z0-9\-._~+/]+=*)"));
    QString out = text;
    out.replace(queryToken, QStringLiteral("\\1<redactado>"));
    out.replace(bearer, QStringLiteral("\\1<redactado>"));
    return out;
}

} // namespace tervanis

namespace tervanis {

QString redactForDisplay(const QString &text, const QStringList &knownSecrets)
{
    static const QString hidden = QStringLiteral("<redactado>");
    static const QRegularExpression jsonField(
        QStringLiteral(R"(("[A-Za-z_]*(?:pass(?:word)?|passwd|pwd|secret|token)[A-Za-z_]*"\s*:\s*")(?:[^"\\]|\\.)*")"),
        QRegularExpression::CaseInsensitiveOption);
    // The lookahead skips a value that an earlier step has already masked. The leading separator
    // belongs to the kept group: "a, pwd=x1" becomes "a, pwd=<redactado>".
    static const QRegularExpression namedValue(
        QStringLiteral(R"(((?:^|[\s?&;,{(])[A-Za-z_]*(?:pass(?:word)?|passwd|pwd|contraseña|secret|token)[A-Za-z_]*\s*[:=]\s*)(?!<redactado>)[^\s&;,"'})]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"));
    QString out = redactSecrets(text);
    // Longest first, so a secret that contains another is hidden whole.
    QStringList secrets = knownSecrets;
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(secrets)) {
        // A very short value would hide ordinary words; such a value is no secret worth the damage.
        if (secret.size() >= 4) {
            out.replace(secret, hidden);
        }
    }
    // The match takes in the value's closing quote, so it is put back to keep the JSON well
    // formed.
    out.replace(jsonField, QStringLiteral("\\1") + hidden + QStringLiteral("\""));
    out.replace(namedValue, QStringLiteral("\\1") + hidden);
    out.replace(jwt, hidden);
    return out;
}

} // namespace tervanis
