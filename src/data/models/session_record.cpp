/*
 * Converts a signed-in session to one JSON object and back, so that it can be kept between runs.
 * Both directions spell the keys out separately, so renaming a key means changing the writer and
 * the reader together, and records already stored under the old name lose that field. Reading is
 * lenient with most parts: a misshapen tenant or extension counts as missing, and unusable list
 * entries are dropped. Only a few faults make it throw, and then no session is returned.
 */
#include "data/models/session_record.h"

#include "domain/entities/json_read.h"

#include <QJsonArray>

namespace tervanis {

namespace {

QJsonArray stringArray(const QStringList &list)
{
    QJsonArray array;
    for (const QString &item : list) {
        array.append(item);
    }
    return array;
}

// Lets the reader look up keys without testing the parent first. A record with no "tokens" object
// therefore fails at the refresh token check, not here.
QJsonObject objectOrEmpty(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject {};
}

QString sessionRecordStr(const QJsonObject &json, const char *key)
{
    return json::text(json.value(QLatin1StringView(key)));
}

// Anything but an array gives an empty list, and elements without text are dropped, so the result
// can be shorter than the stored array.
QStringList strList(const QJsonValue &value)
{
    QStringList result;
    if (!value.isArray()) {
        return result;
    }
    const QJsonArray array = value.toArray();
    for (const QJsonValue element : array) {
        const QString text = json::text(element);
        if (!text.isEmpty()) {
            result.append(text);
        }
    }
    return result;
}

// Only an explicit JSON false gives false. A missing key, null or even the text "false" reads as
// true, so a record without the flag counts as active.
bool trueUnlessFalse(const QJsonValue &value)
{
    return !(value.isBool() && !value.toBool());
}

AgentChannel readChannel(const QJsonObject &json)
{
    AgentChannel channel;
    channel.code = sessionRecordStr(json, "code");
    channel.name = sessionRecordStr(json, "name");
    const QJsonValue color = json.value(QLatin1StringView("colorValue"));
    // An absent colour is a normal case and takes the default, whereas one of the wrong type means
    // a damaged record and throws.
    if (json::isAbsent(color)) {
        channel.colorValue = defaultChannelColor;
    } else if (color.isDouble()) {
        channel.colorValue = static_cast<quint32>(json::looseInt(color));
    } else {
        throw json::JsonTypeError("stored channel colorValue is not a number");
    }
    channel.isActive = trueUnlessFalse(json.value(QLatin1StringView("isActive")));
    return channel;
}

QList<AgentChannel> readChannels(const QJsonValue &value)
{
    QList<AgentChannel> channels;
    if (json::isAbsent(value)) {
        return channels;
    }
    // Comes after the test for absence, so a record without channels is accepted while one with,
    // say, a text in their place is refused.
    if (!value.isArray()) {
        throw json::JsonTypeError("stored channels is not a list");
    }
    const QJsonArray array = value.toArray();
    for (const QJsonValue element : array) {
        // Elements that are not objects are skipped, but an object with a bad colour throws from
        // readChannel and ends the whole reading.
        if (element.isObject()) {
            channels.append(readChannel(element.toObject()));
        }
    }
    return channels;
}

} // namespace

QJsonObject sessionToJson(const Session &session)
{
    QJsonArray channels;
    for (const AgentChannel &channel : session.channels) {
        // The colour is widened to qint64 because a 32-bit value can exceed the int range:
        // 0xFF000000 is 4278190080, above 2147483647. The reader narrows it back to quint32.
        channels.append(QJsonObject {
            {QStringLiteral("code"), channel.code},
            {QStringLiteral("name"), channel.name},
            {QStringLiteral("colorValue"), static_cast<qint64>(channel.colorValue)},
            {QStringLiteral("isActive"), channel.isActive},
        });
    }
    // Without an extension the key is still written, as null. The reader takes only an object
    // there, so null comes back as no extension.
    QJsonValue extension = QJsonValue::Null;
    if (session.extension) {
        const SessionExtension &ext = *session.extension;
        extension = QJsonObject {
            {QStringLiteral("id"), ext.id},
            {QStringLiteral("extension"), ext.extension},
            {QStringLiteral("sipUsername"), ext.sipUsername},
            {QStringLiteral("sipPassword"), ext.sipPassword},
            {QStringLiteral("sipDomain"), ext.sipDomain},
            {QStringLiteral("callerIdName"), ext.callerIdName},
            {QStringLiteral("callerIdNumber"), ext.callerIdNumber},
            {QStringLiteral("displayName"), ext.displayName},
            {QStringLiteral("isActive"), ext.isActive},
        };
    }
    // The expiry is stored in UTC with milliseconds, so the text means the same instant if the
    // time zone of the computer changes: 10:00 at +02:00 is saved as 08:00 UTC.
    return QJsonObject {
        {QStringLiteral("userId"), session.userId},
        {QStringLiteral("email"), session.email},
        {QStringLiteral("fullName"), session.fullName},
        {QStringLiteral("roleCode"), session.roleCode},
        {QStringLiteral("permissions"), stringArray(session.permissions)},
        {QStringLiteral("channelCodes"), stringArray(session.channelCodes)},
        {QStringLiteral("channels"), channels},
        {QStringLiteral("tenant"),
            QJsonObject {
                {QStringLiteral("id"), session.tenant.id},
                {QStringLiteral("name"), session.tenant.name},
                {QStringLiteral("domain"), session.tenant.domain},
                {QStringLiteral("sipDomain"), session.tenant.sipDomain},
            }},
        {QStringLiteral("tokens"),
            QJsonObject {
                {QStringLiteral("accessToken"), session.tokens.accessToken},
                {QStringLiteral("refreshToken"), session.tokens.refreshToken},
                {QStringLiteral("expiresAt"), session.tokens.expiresAt.toUTC().toString(Qt::ISODateWithMs)},
            }},
        {QStringLiteral("extension"), extension},
    };
}

Session sessionFromJson(const QJsonObject &json)
{
    const QJsonObject tenant = objectOrEmpty(json.value(QLatin1StringView("tenant")));
    const QJsonObject tokens = objectOrEmpty(json.value(QLatin1StringView("tokens")));
    // Checked before any field is filled, because a session that cannot renew its tokens is of no
    // use.
    const QString refreshToken = sessionRecordStr(tokens, "refreshToken");
    if (refreshToken.isEmpty()) {
        throw json::JsonFormatError("sesión guardada sin refresh token");
    }

    Session session;
    session.userId = sessionRecordStr(json, "userId");
    session.email = sessionRecordStr(json, "email");
    session.fullName = sessionRecordStr(json, "fullName");
    session.roleCode = sessionRecordStr(json, "roleCode");
    session.permissions = strList(json.value(QLatin1StringView("permissions")));
    session.channelCodes = strList(json.value(QLatin1StringView("channelCodes")));
    session.channels = readChannels(json.value(QLatin1StringView("channels")));

    // The values are matched to the members by position, and all of them are strings, so a swapped
    // pair would still compile. Keep this order equal to the declaration of SessionTenant; the
    // same goes for SessionExtension below.
    session.tenant
        = SessionTenant {sessionRecordStr(tenant, "id"), sessionRecordStr(tenant, "name"), sessionRecordStr(tenant, "domain"), sessionRecordStr(tenant, "sipDomain")};

    session.tokens.accessToken = sessionRecordStr(tokens, "accessToken");
    session.tokens.refreshToken = refreshToken;
    const auto expiresAt = json::parseIsoDateTime(sessionRecordStr(tokens, "expiresAt"));
    session.tokens.expiresAt = expiresAt ? expiresAt->toUTC() : QDateTime::currentDateTimeUtc().addSecs(-60);

    const QJsonValue extension = json.value(QLatin1StringView("extension"));
    // For null, a missing key or any other type the optional stays empty.
    if (extension.isObject()) {
        const QJsonObject ext = extension.toObject();
        session.extension = SessionExtension {sessionRecordStr(ext, "id"), sessionRecordStr(ext, "extension"), sessionRecordStr(ext, "sipUsername"),
            sessionRecordStr(ext, "sipPassword"), sessionRecordStr(ext, "sipDomain"), sessionRecordStr(ext, "callerIdName"), sessionRecordStr(ext, "callerIdNumber"),
            sessionRecordStr(ext, "displayName"), trueUnlessFalse(ext.value(QLatin1StringView("isActive")))};
    }
    return session;
}

} // namespace tervanis
