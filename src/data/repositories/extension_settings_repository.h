#pragma once

#include "domain/entities/extension_call_settings.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kit {
class HttpClient;
}

namespace tervanis {

// What to change on the user's extension; a setting left out keeps the server's value.
struct ExtensionCallSettingsChange
{
    std::optional<bool> callWaiting;
    std::optional<bool> dnd;
    std::optional<QString> forwardTo;
    std::optional<bool> forwarding;
};

// Do-not-disturb, call waiting and forwarding of the user's own PBX extension.
class ApiExtensionSettingsRepository
{
public:
    explicit ApiExtensionSettingsRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<ExtensionCallSettings> load(QString extensionId);
    // Fetches the record and puts back its writable keys with the changes laid over them.
    QCoro::Task<ExtensionCallSettings> update(QString extensionId, ExtensionCallSettingsChange change);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
