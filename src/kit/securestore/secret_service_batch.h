#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kit {

// The values QtKeychain keeps for `service` under these keys, read straight from the Secret Service in a few
// exchanges (one search for all the service's items; when there are any, the session and their attributes
// together, then one fetch of every secret), as QtKeychain's own reads would find them: each key's value, or
// nothing when it has none. Nothing at all (std::nullopt) when this way cannot answer for certain (no bus or no
// Secret Service, a locked item that would need a prompt, two items for one key and kind, a desktop where
// QtKeychain keeps its entries elsewhere, any unexpected reply); the caller then reads the keys as usual.
QCoro::Task<std::optional<QHash<QString, std::optional<QString>>>> readSecretServiceBatch(
    QString service, QStringList keys);

} // namespace kit
