#pragma once

#include "kit/securestore/secure_store.h"

namespace kit {

// The system keychain through QtKeychain (Secret Service on Linux). Never falls back to a plain file.
class KeychainSecureStore : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service);

    const QString &service() const { return m_service; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    // Straight from the Secret Service in one exchange where it keeps this keychain's entries.
    QCoro::Task<QHash<QString, std::optional<QString>>> readMany(QStringList keys) override;

private:
    QString m_service;
};

} // namespace kit
