#pragma once

#include "kit/securestore/secure_store.h"

#include <QHash>

namespace kit {

// In-memory store for tests, with an injectable failure so callers' "store unreadable" paths can be exercised.
class MemorySecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Every following operation throws a failure of this kind until cleared with std::nullopt.
    void setFailure(std::optional<SecureStoreFailure::Kind> kind) { m_failure = kind; }

    const QHash<QString, QString> &entries() const { return m_entries; }
    void setEntry(const QString &key, const QString &value) { m_entries.insert(key, value); }

private:
    void throwIfFailing() const;

    QHash<QString, QString> m_entries;
    std::optional<SecureStoreFailure::Kind> m_failure;
};

} // namespace kit
