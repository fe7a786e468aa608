#pragma once

#include <QStringList>

#include <memory>

namespace kit {
class SecureStore;
}

namespace tervanis {

// The operating system's credential store that holds the preferences and the stored session (keys
// "tervanis.<area>[.<name>]"). Tests install an in-memory store before anything reads it.
kit::SecureStore &appSecureStore();
void setAppSecureStore(std::shared_ptr<kit::SecureStore> store);

// Fetches these keys from the system's store in one batch now; the first read of each is then answered from
// it (start-up's reads, which would otherwise go to the service one after another). Nothing for a store
// installed by a test.
void readAheadAppSecureStore(const QStringList &keys);
// Forgets whatever was fetched ahead and not read.
void dropAppSecureStoreReadAhead();

} // namespace tervanis
