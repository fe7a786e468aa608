/*
 * Keeps entries in a hash and checks the injected failure before each read, write or remove, so a
 * failing operation leaves the entries untouched.
 */
#include "kit/securestore/memory_secure_store.h"

namespace kit {

// Called inside the coroutines, so the exception reaches the caller when it awaits the task.
void MemorySecureStore::throwIfFailing() const
{
    if (m_failure) {
        throw SecureStoreFailure(*m_failure, QStringLiteral("simulated secure-store failure"));
    }
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    throwIfFailing();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd()) {
        co_return std::nullopt;
    }
    co_return QString(*it); // a copy: co_return of an lvalue moves from it in QCoro 0.8
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    throwIfFailing();
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    throwIfFailing();
    m_entries.remove(key);
    co_return;
}

} // namespace kit
