/*
 * Turns the JSON answers of the sign-in service into the domain's session, token and single
 * sign-on values. parseAuthResult() picks between a pending second factor and a full session, and
 * session() then assembles the user, tenant, channels, extension and tokens from the nested
 * objects. Optional lists and the extension tolerate a wrong type and come out empty, whereas
 * user, tenant and tokens are read as required objects. readTokens() is shared by the login and
 * refresh paths, so both treat the expiry alike.
 */
#include "auth_dtos.h"

#include "domain/entities/json_read.h"

#include <QJsonArray>

namespace tervanis::authwire {

namespace {

QStringList strList(const QJsonValue &value)
{
    QStringList list;
    if (!value.isArray()) {
        return list;
    }
    for (const QJsonValue &element : value.toArray()) {
        list.append(json::text(element));
    }
    return list;
}

QList<AgentChannel> channels(const QJsonValue &value)
{
    QList<AgentChannel> list;
    if (!value.isArray()) {
        return list;
    }
    for (const QJsonValue &element : value.toArray()) {
        // An element that is not an object is dropped and the rest of the list is kept.
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject object = element.toObject();
        AgentChannel channel;
        channel.code = json::text(object, QLatin1StringView("code"));
        // A channel without a name shows its code.
        channel.name = json::textFirstPresent(object, {QLatin1StringView("name"), QLatin1StringView("code")});
        channel.colorValue = colorFromHex(json::textOr(object, QLatin1StringView("color"), QStringLiteral("#8A93A1")));
        // Only a literal false switches a channel off; a missing key, null or any other type
        // leaves it active.
        channel.isActive = object.value(QLatin1StringView("is_active")) != QJsonValue(false);
        list.append(channel);
    }
    return list;
}

// Anything but an object, including a missing key, means that the user has no phone extension.
std::optional<SessionExtension> extension(const QJsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    SessionExtension extension;
    extension.id = json::text(object, QLatin1StringView("id"));
    extension.extension = json::text(object, QLatin1StringView("extension"));
    extension.sipUsername = json::text(object, QLatin1StringView("sip_username"));
    extension.sipPassword = json::text(object, QLatin1StringView("sip_password"));
    extension.sipDomain = json::text(object, QLatin1StringView("sip_domain"));
    extension.callerIdName = json::text(object, QLatin1StringView("caller_id_name"));
    extension.callerIdNumber = json::text(object, QLatin1StringView("caller_id_number"));
    extension.displayName = json::text(object, QLatin1StringView("display_name"));
    extension.isActive = json::flag(object, QLatin1StringView("is_active"));
    return extension;
}

Session session(const QJsonObject &answer)
{
    // These three are fetched before any field is filled, so a wrongly typed one ends the parse
    // with an exception and no partial session.
    const QJsonObject user = json::strictObject(answer, QLatin1StringView("user"));
    const QJsonObject tenant = json::strictObject(answer, QLatin1StringView("tenant"));
    const QJsonObject tokens = json::strictObject(answer, QLatin1StringView("tokens"));

    Session session;
    session.userId = json::text(user, QLatin1StringView("id"));
    session.email = json::text(user, QLatin1StringView("email"));
    // A full_name that is present is used even when blank. Otherwise the two names are joined, and
    // trimming removes the space left over when one of them is empty.
    if (!json::isAbsent(user.value(QLatin1StringView("full_name")))) {
        session.fullName = json::text(user, QLatin1StringView("full_name")).trimmed();
    } else {
        session.fullName = (json::text(user, QLatin1StringView("first_name")) + QLatin1Char(' ')
            + json::text(user, QLatin1StringView("last_name")))
                               .trimmed();
    }
    session.roleCode = json::textOr(user, QLatin1StringView("role_code"), QStringLiteral("user"));
    session.permissions = strList(user.value(QLatin1StringView("permissions")));
    session.channelCodes = strList(user.value(QLatin1StringView("channel_codes")));
    session.channels = channels(user.value(QLatin1StringView("channels")));
    session.tenant.id = json::text(tenant, QLatin1StringView("id"));
    session.tenant.name = json::text(tenant, QLatin1StringView("name"));
    session.tenant.domain = json::text(tenant, QLatin1StringView("domain"));
    session.tenant.sipDomain = json::text(tenant, QLatin1StringView("sip_domain"));
    session.tokens = readTokens(tokens);
    const QJsonValue topExtension = answer.value(QLatin1StringView("phone_extension"));
    // The extension at the top level wins over the one inside user. If it is present but not an
    // object the result is no extension, without trying the other.
    session.extension
        = extension(json::isAbsent(topExtension) ? user.value(QLatin1StringView("phone_extension")) : topExtension);
    return session;
}

} // namespace

QDateTime readDate(const QJsonValue &value)
{
    if (const std::optional<QDateTime> parsed = json::parseIsoDateTime(json::text(value))) {
        return parsed->toUTC();
    }
    // A date that cannot be read becomes the present moment, so an expiry taken from it is already
    // due instead of lying in the future.
    return QDateTime::currentDateTimeUtc();
}

Tokens readTokens(const QJsonObject &object)
{
    Tokens tokens;
    tokens.accessToken = json::text(object, QLatin1StringView("access_token"));
    tokens.refreshToken = json::text(object, QLatin1StringView("refresh_token"));
    tokens.expiresAt = readDate(object.value(QLatin1StringView("expires_at")));
    return tokens;
}

quint32 colorFromHex(const QString &text)
{
    // "#8A93A1" loses its mark, gains the alpha FF because six characters remain, and parses as
    // 0xFF8A93A1. Eight characters keep the alpha they bring.
    QString hex = QString(text).remove(QLatin1Char('#')).trimmed();
    if (hex.size() == 6) {
        hex.prepend(QStringLiteral("FF"));
    }
    bool ok = false;
    const quint32 value = hex.toUInt(&ok, 16);
    // toUInt accepts a "0x" prefix and blanks; the colour rule does not.
    if (!ok || hex.isEmpty() || hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        || hex.contains(QLatin1Char(' ')) || hex.size() > 8) {
        return defaultChannelColor;
    }
    return value;
}

AuthResult parseAuthResult(const QJsonObject &answer)
{
    // Only a literal true asks for the second factor. That answer is read without user, tenant or
    // tokens, which session() would insist on.
    if (answer.value(QLatin1StringView("requires_2fa")) == QJsonValue(true)) {
        return AuthTwoFactorRequired {json::text(answer, QLatin1StringView("pending_token")),
            readDate(answer.value(QLatin1StringView("pending_token_expires_at"))),
            json::text(answer, QLatin1StringView("user_email"))};
    }
    return AuthSuccess {session(answer)};
}

Tokens parseRefresh(const QJsonObject &answer)
{
    const QJsonValue tokens = answer.value(QLatin1StringView("tokens"));
    // The tokens may come nested or directly at the top level. A nested value of the wrong type is
    // an error and does not fall back to the top level.
    if (json::isAbsent(tokens)) {
        return readTokens(answer);
    }
    return readTokens(json::strictObject(answer, QLatin1StringView("tokens")));
}

SsoCheck parseSsoCheck(const QJsonObject &answer)
{
    return SsoCheck {
        json::flag(answer, QLatin1StringView("sso_enabled")), json::text(answer, QLatin1StringView("login_url"))};
}

} // namespace tervanis::authwire
