/*
 * Holds the one credential store shared by the process and creates it on first use, as a
 * read-ahead wrapper round the system keychain. A store installed with setAppSecureStore()
 * replaces it, and the read-ahead calls do nothing unless that store is a ReadAheadSecureStore
 * too.
 */
#include "app_secure_store.h"

#include "kit/securestore/keychain_secure_store.h"
#include "kit/securestore/read_ahead_secure_store.h"

namespace tervanis {

namespace {
std::shared_ptr<kit::SecureStore> &current()
{
    static std::shared_ptr<kit::SecureStore> store;
    return store;
}

kit::ReadAheadSecureStore *readAheadStore()
{
    // Creates the default store if needed, so a batch requested before any read still finds one.
    appSecureStore();
    return dynamic_cast<kit::ReadAheadSecureStore *>(current().get());
}
} // namespace

kit::SecureStore &appSecureStore()
{
    auto &store = current();
    if (!store) {
        store = std::make_shared<kit::ReadAheadSecureStore>(
            std::make_shared<kit::KeychainSecureStore>(QStringLiteral("tervanis")));
    }
    return *store;
}

// References taken from appSecureStore() earlier must not be used after this. A null store makes
// the next access create the default again.
void setAppSecureStore(std::shared_ptr<kit::SecureStore> store)
{
    current() = std::move(store);
}

void readAheadAppSecureStore(const QStringList &keys)
{
    if (kit::ReadAheadSecureStore *store = readAheadStore()) {
        store->readAhead(keys);
    }
}

void dropAppSecureStoreReadAhead()
{
    if (kit::ReadAheadSecureStore *store = readAheadStore()) {
        store->dropReadAhead();
    }
}

} // namespace tervanis
