#pragma once

#include "kit/reactive/reactive.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kit {
class HttpClient;
}

namespace tervanis {

// This machine's random id; isNew when this very call created it.
struct DeviceIdentity
{
    QString id;
    bool isNew = false;
};

// The id under "tervanis.device_id" of the secure store, trimmed; a missing or blank one is replaced by a new
// version-4 UUID, written before it is returned. Store failures propagate.
QCoro::Task<DeviceIdentity> loadOrCreateDeviceId();

// Check-ins that let the backend count installations and active desktops. Nothing here ever fails.
class TelemetryService
{
public:
    explicit TelemetryService(std::shared_ptr<kit::HttpClient> client);

    // "install" the first time this machine's id is created, "heartbeat" afterwards.
    QCoro::Task<> reportSession();
    QCoro::Task<> reportUpdateDismissed(QString fromVersion, QString toVersion);

private:
    struct UpdateVersions
    {
        QString from;
        QString to;
    };
    // An empty deviceId is looked up (or created); the answer is ignored.
    QCoro::Task<> post(QString event, QString deviceId, std::optional<UpdateVersions> versions = std::nullopt);

    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<TelemetryService>> telemetryServiceProvider;

} // namespace tervanis
