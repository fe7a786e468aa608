/*
 * Extracts the number to dial from a call link and creates the desktop service. The scheme before
 * the first colon, in any letter case, selects how the rest is read; the result is trimmed, and a
 * blank one counts as no number.
 */
#include "services/platform/platform_service.h"

#include "services/platform/desktop_platform_service.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tervanis {

std::optional<QString> numberFromUri(const QString &uri)
{
    const auto colon = uri.indexOf(QLatin1Char(':'));
    // Rejects text with no colon and text that starts with one, which has no scheme.
    if (colon <= 0) {
        return std::nullopt;
    }
    const auto scheme = uri.left(colon).toLower();
    QString number;
    if (scheme == QLatin1String("tel") || scheme == QLatin1String("callto")) {
        // "tel:%2B34600" gives "+34600".
        number = QUrl::fromPercentEncoding(uri.mid(colon + 1).toUtf8());
    } else if (scheme == QLatin1String("sip")) {
        // Skips the four characters of "sip:" and stops at the first @: "sip:100@host" gives
        // "100".
        number = uri.mid(4).section(QLatin1Char('@'), 0, 0);
    } else if (scheme == QLatin1String("tervanis")) {
        const QUrl url(uri);
        const QUrlQuery query(url);
        const auto segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (query.hasQueryItem(QStringLiteral("number"))) {
            number = query.queryItemValue(QStringLiteral("number"), QUrl::FullyDecoded);
        } else if (!segments.isEmpty()) {
            number = segments.last();
        } else {
            // The host as written: QUrl would read "100" as the address 0.0.0.100.
            auto rest = uri.mid(colon + 1);
            if (rest.startsWith(QLatin1String("//"))) {
                rest = rest.mid(2);
                static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
                const auto end = rest.indexOf(authorityEnd);
                number = QUrl::fromPercentEncoding(rest.left(end).section(QLatin1Char('@'), -1).toUtf8());
            }
        }
    } else {
        return std::nullopt;
    }
    number = number.trimmed();
    if (number.isEmpty()) {
        return std::nullopt;
    }
    return number;
}

std::unique_ptr<DesktopPlatformService> createPlatformService(QWidget *mainWindow, PlatformServiceOptions options)
{
    return std::make_unique<DesktopPlatformService>(mainWindow, std::move(options));
}

const kit::Provider<PlatformService *> platformServiceProvider {
    "platformServiceProvider", kit::MustOverride {QStringLiteral("override en main()")}};

} // namespace tervanis
