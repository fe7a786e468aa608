#pragma once

#include <memory>

namespace kit {
class SecureStore;
}

namespace tervanis {

// The operating system's credential store that holds the preferences and the stored session (keys
// "tervanis.<area>[.<name>]"). Tests install an in-memory store before anything reads it.
kit::SecureStore &appSecureStore();
void setAppSecureStore(std::shared_ptr<kit::SecureStore> store);

} // namespace tervanis
