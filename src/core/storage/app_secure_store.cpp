#include "app_secure_store.h"

#include "kit/securestore/keychain_secure_store.h"

namespace tervanis {

namespace {
std::shared_ptr<kit::SecureStore> &current()
{
    static std::shared_ptr<kit::SecureStore> store;
    return store;
}
} // namespace

kit::SecureStore &appSecureStore()
{
    auto &store = current();
    if (!store) {
        store = std::make_shared<kit::KeychainSecureStore>(QStringLiteral("tervanis"));
    }
    return *store;
}

void setAppSecureStore(std::shared_ptr<kit::SecureStore> store)
{
    current() = std::move(store);
}

} // namespace tervanis
