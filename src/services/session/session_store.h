#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kit {
class SecureStore;
}

namespace tervanis {

struct Session;

// The remembered session and the last e-mail, kept only in the operating system's credential store. Reads and
// saves never throw: errors go to the crash log and read as "nothing stored". Only clearSession() throws.
class SessionStore
{
public:
    virtual ~SessionStore() = default;

    virtual QCoro::Task<bool> saveSession(Session session) = 0;
    virtual QCoro::Task<std::optional<Session>> loadSession() = 0;
    virtual QCoro::Task<> clearSession() = 0;
    virtual QCoro::Task<bool> hasStoredSession() = 0;
    virtual QCoro::Task<> saveEmail(QString email) = 0;
    virtual QCoro::Task<std::optional<QString>> loadEmail() = 0;
};

class SecureSessionStore : public SessionStore
{
public:
    static constexpr auto kSessionKey = "tervanis.session";
    static constexpr auto kEmailKey = "tervanis.email";

    // The application's credential store, or the given one.
    explicit SecureSessionStore(kit::SecureStore *store = nullptr);

    QCoro::Task<bool> saveSession(Session session) override;
    QCoro::Task<std::optional<Session>> loadSession() override;
    QCoro::Task<> clearSession() override;
    QCoro::Task<bool> hasStoredSession() override;
    QCoro::Task<> saveEmail(QString email) override;
    QCoro::Task<std::optional<QString>> loadEmail() override;

private:
    kit::SecureStore &store();

    kit::SecureStore *m_store;
};

extern const kit::Provider<std::shared_ptr<SessionStore>> sessionStoreProvider;
extern const kit::FutureProvider<bool> storedSessionExistsProvider;
// Absent until the first save of the run; then whether the latest save succeeded.
extern const kit::StateProvider<std::optional<bool>> sessionPersistedProvider;

} // namespace tervanis
