/*
 * Loads and saves a single signature text under one fixed key of the secure store. Reading treats
 * a missing entry and a failing store alike, as empty text, while saving lets the failure through.
 * emailSignatureProvider watches the store's provider and loads through it.
 */
#include "data/local/email_signature_store.h"

#include "core/storage/app_secure_store.h"
#include "kit/securestore/secure_store.h"

namespace tervanis {

const QString EmailSignatureStore::kKey = QStringLiteral("tervanis.email.signature");

QCoro::Task<QString> EmailSignatureStore::load() const
{
    try {
        const QString key = kKey;
        const std::optional<QString> stored = co_await appSecureStore().read(key);
        co_return stored.value_or(QString());
    } catch (const std::exception &) {
        // An unreadable or locked store reads as no signature.
        co_return QString();
    }
}

// An empty text is written like any other, and load() does not tell it from a missing one. The
// parameter is a copy, so it stays valid while the coroutine is suspended.
QCoro::Task<> EmailSignatureStore::save(QString text) const
{
    const QString key = kKey;
    co_await appSecureStore().write(key, text);
}

const kit::Provider<std::shared_ptr<EmailSignatureStore>> emailSignatureStoreProvider {"emailSignatureStoreProvider",
    [](kit::Ref &) -> std::shared_ptr<EmailSignatureStore> { return std::make_shared<EmailSignatureStore>(); }};

const kit::FutureProvider<QString> emailSignatureProvider {
    "emailSignatureProvider", [](kit::Ref &ref) -> QCoro::Task<QString> {
        const std::shared_ptr<EmailSignatureStore> store = ref.watch(emailSignatureStoreProvider);
        co_return co_await store->load();
    }};

} // namespace tervanis
