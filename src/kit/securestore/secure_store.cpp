/*
 * Converts a failure's message to UTF-8 bytes once, so that what() returns a pointer the exception
 * owns, and reads several keys sequentially through the virtual read().
 */
#include "kit/securestore/secure_store.h"

namespace kit {

SecureStoreFailure::SecureStoreFailure(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(m_message.toUtf8())
{ }

QCoro::Task<QHash<QString, std::optional<QString>>> SecureStore::readMany(QStringList keys)
{
    QHash<QString, std::optional<QString>> values;
    for (const QString &key : std::as_const(keys)) {
        values.insert(key, co_await read(key));
    }
    co_return values;
}

} // namespace kit
