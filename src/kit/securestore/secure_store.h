#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace kit {

// Why a secure-store operation failed. A missing entry is not a failure: read() yields nothing and remove()
// succeeds.
class SecureStoreFailure : public std::exception
{
public:
    enum class Kind {
        unavailable, // no credential service reachable (no bus, no Secret Service, locked collection)
        accessDenied, // the service refused this process or the user declined
        unknown,
    };

    SecureStoreFailure(Kind kind, QString message);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

// Text values under text keys in a per-user store protected by the operating system. Every operation throws
// SecureStoreFailure on error.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // Several keys at once: each key's value, or nothing when it has none. A store that can fetch them in one
    // exchange with its service does; this one reads them one after another. Throws as read() does.
    virtual QCoro::Task<QHash<QString, std::optional<QString>>> readMany(QStringList keys);
};

} // namespace kit
