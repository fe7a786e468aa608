#include "kit/securestore/secure_store.h"

namespace kit {

SecureStoreFailure::SecureStoreFailure(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(m_message.toUtf8())
{ }

} // namespace kit
