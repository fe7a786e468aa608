/*
 * Keeps one session and one e-mail as two separate entries of a secure store, the session as
 * compact JSON text. Saving and loading mirror each other through sessionToJson() and
 * sessionFromJson(), so a change to one mapping has to be matched in the other. Failed saves and
 * loads end as false or an empty optional, while a failed clearSession() reaches its caller.
 */
#include "session_store.h"

#include "core/storage/app_secure_store.h"
#include "data/models/session_record.h"
#include "domain/entities/session.h"
#include "kit/securestore/secure_store.h"
#include "services/observability/crash_reporter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tervanis {

namespace {
const QString kSessionStoreTag = QStringLiteral("SessionStore");

QString sessionKey()
{
    return QString::fromLatin1(SecureSessionStore::kSessionKey);
}

QString emailKey()
{
    return QString::fromLatin1(SecureSessionStore::kEmailKey);
}
} // namespace

SecureSessionStore::SecureSessionStore(kit::SecureStore *store) : m_store(store) { }

kit::SecureStore &SecureSessionStore::store()
{
    // Chosen on each call rather than in the constructor, so creating the object does not yet
    // touch the application's store.
    return m_store ? *m_store : appSecureStore();
}

QCoro::Task<bool> SecureSessionStore::saveSession(Session session)
{
    // The conversion to JSON sits inside the try as well, so a failure there also ends as false.
    try {
        const QString text = QString::fromUtf8(QJsonDocument(sessionToJson(session)).toJson(QJsonDocument::Compact));
        co_await store().write(sessionKey(), text);
        co_return true;
    } catch (...) {
        CrashReporter::logException(QStringLiteral("SessionStore.save"), std::current_exception());
    }
    co_return false;
}

QCoro::Task<std::optional<Session>> SecureSessionStore::loadSession()
{
    // Declared outside the try blocks so that reading and parsing fail separately, each with its
    // own tag in the log.
    std::optional<QString> text;
    try {
        text = co_await store().read(sessionKey());
    } catch (...) {
        CrashReporter::logException(QStringLiteral("SessionStore.load(read)"), std::current_exception());
        co_return std::nullopt;
    }
    if (!text || text->isEmpty()) {
        CrashReporter::logInfo(kSessionStoreTag, QStringLiteral("sin sesión guardada en el llavero"));
        co_return std::nullopt;
    }
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
        // Text such as [] parses without error but is no object, so it takes the second message.
        // Either throw is caught just below and ends as an empty result; the stored entry stays as
        // it was.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            // The parser's message only, never the text: it holds the tokens.
            throw std::runtime_error(error.error != QJsonParseError::NoError
                    ? "registro guardado ilegible: " + error.errorString().toStdString()
                    : std::string("registro guardado no es un objeto JSON"));
        }
        co_return sessionFromJson(document.object());
    } catch (...) {
        CrashReporter::logException(QStringLiteral("SessionStore.load(parse)"), std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> SecureSessionStore::clearSession()
{
    // Removes the session entry alone; the saved e-mail survives.
    co_await store().remove(sessionKey());
}

QCoro::Task<bool> SecureSessionStore::hasStoredSession()
{
    try {
        const std::optional<QString> text = co_await store().read(sessionKey());
        // Looks at presence only: unreadable text gives true here, yet loadSession() then returns
        // nothing.
        co_return text && !text->isEmpty();
    } catch (...) { }
    co_return false;
}

QCoro::Task<> SecureSessionStore::saveEmail(QString email)
{
    try {
        co_await store().write(emailKey(), email);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("SessionStore.saveEmail"), std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> SecureSessionStore::loadEmail()
{
    try {
        // Unlike loadSession(), an entry holding an empty string is returned as it is, not as
        // absent.
        co_return co_await store().read(emailKey());
    } catch (...) { }
    co_return std::nullopt;
}

const kit::Provider<std::shared_ptr<SessionStore>> sessionStoreProvider {"sessionStoreProvider",
    [](kit::Ref &) -> std::shared_ptr<SessionStore> { return std::make_shared<SecureSessionStore>(); }};

const kit::FutureProvider<bool> storedSessionExistsProvider {
    "storedSessionExistsProvider", [](kit::Ref &ref) -> QCoro::Task<bool> {
        const std::shared_ptr<SessionStore> store = ref.read(sessionStoreProvider);
        // The local shared pointer keeps the store alive while its coroutine is suspended.
        co_return co_await store->hasStoredSession();
    }};

const kit::StateProvider<std::optional<bool>> sessionPersistedProvider {"sessionPersistedProvider", std::nullopt};

} // namespace tervanis
