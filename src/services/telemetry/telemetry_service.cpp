/*
 * Sends small JSON check-ins that identify the machine by a random id kept in the secure store.
 * Both report methods obtain the id first, then give post an event name; post builds the body and
 * sends it through the shared HTTP client. An exception from the store or the request travels up
 * through post and ends in the catch block of the report method, so its task still completes
 * normally.
 */
#include "telemetry_service.h"

#include "core/network/api_client.h"
#include "core/storage/app_secure_store.h"
#include "kit/http/http_client.h"
#include "kit/securestore/secure_store.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSysInfo>

#include <array>

namespace tervanis {

namespace {

const QString kDeviceIdKey = QStringLiteral("tervanis.device_id");
const QString kFallbackVersion = QStringLiteral("1.0.50");

// A version-4 UUID from the system's cryptographically secure source.
QString uuidV4()
{
    // Four 32-bit words supply the 16 bytes: byte i comes from word i / 4, shifted right by (i %
    // 4) * 8. Byte 6, for example, is bits 16 to 23 of word 1.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<quint8, 16> bytes{};
    for (int i = 0; i < 16; ++i) {
        bytes[i] = quint8(words[i / 4] >> ((i % 4) * 8));
    }
    // The upper half of byte 6 becomes 4, the UUID version, and the top two bits of byte 8 become
    // 10, the variant: 0xAB turns into 0x4B in byte 6, and 0xFF into 0xBF in byte 8.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    QString out;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before these bytes give the usual 8-4-4-4-12 grouping of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += QLatin1Char('-');
        }
        // The zero padding keeps two digits per byte, so 0x0A gives "0a" and the text stays 36
        // characters long.
        out += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString appVersion()
{
    const QString version = QCoreApplication::applicationVersion().trimmed();
    return version.isEmpty() ? kFallbackVersion : version;
}

} // namespace

QCoro::Task<DeviceIdentity> loadOrCreateDeviceId()
{
    kit::SecureStore &store = appSecureStore();
    const std::optional<QString> stored = co_await store.read(kDeviceIdKey);
    if (stored && !stored->trimmed().isEmpty()) {
        co_return DeviceIdentity{stored->trimmed(), false};
    }
    const QString id = uuidV4();
    // If this write throws, the new id is dropped with it, so no "install" goes out for an id that
    // was not kept.
    co_await store.write(kDeviceIdKey, id);
    co_return DeviceIdentity{id, true};
}

TelemetryService::TelemetryService(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{
}

QCoro::Task<> TelemetryService::reportSession()
{
    try {
        const DeviceIdentity identity = co_await loadOrCreateDeviceId();
        // Arguments as named values: temporaries in a co_await expression are not safe with this compiler.
        const QString event = identity.isNew ? QStringLiteral("install") : QStringLiteral("heartbeat");
        co_await post(event, identity.id);
    } catch (...) {
        // Telemetry never reaches the user or the log.
    }
}

QCoro::Task<> TelemetryService::reportUpdateDismissed(QString fromVersion, QString toVersion)
{
    try {
        const DeviceIdentity identity = co_await loadOrCreateDeviceId();
        const QString event = QStringLiteral("update_dismissed");
        std::optional<UpdateVersions> versions = UpdateVersions{fromVersion, toVersion};
        co_await post(event, identity.id, versions);
    } catch (...) {
    }
}

QCoro::Task<> TelemetryService::post(QString event, QString deviceId, std::optional<UpdateVersions> versions)
{
    if (deviceId.isEmpty()) {
        deviceId = (co_await loadOrCreateDeviceId()).id;
    }
    QJsonObject body{
        {"device_id", deviceId},
        {"event", event},
        {"os", "linux"},
        {"os_version", QSysInfo::prettyProductName()},
        {"app_version", appVersion()},
        {"hostname", QSysInfo::machineHostName()},
    };
    // The two version keys exist only for an event that carries versions; session events leave
    // them out.
    if (versions) {
        body.insert("from_version", versions->from);
        body.insert("to_version", versions->to);
    }
    co_await m_client->post(QStringLiteral("/telemetry/checkin"), body);
}

const kit::Provider<std::shared_ptr<TelemetryService>> telemetryServiceProvider{
    "telemetryServiceProvider", [](kit::Ref &ref) -> std::shared_ptr<TelemetryService> {
        return std::make_shared<TelemetryService>(ref.watch(httpClientProvider));
    }};

} // namespace tervanis
