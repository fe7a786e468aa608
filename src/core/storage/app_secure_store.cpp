#include "app_secure_store.h"

#include "core/env/app_env.h"
#include "kit/securestore/keychain_secure_store.h"
#include "kit/securestore/read_ahead_secure_store.h"

namespace tervanis {

namespace {
std::shared_ptr<kit::SecureStore> &current()
{
    static std::shared_ptr<kit::SecureStore> store;
    return store;
}

kit::SecureStore &currentStore()
{
    auto &store = current();
    if (!store) {
        store = std::make_shared<kit::ReadAheadSecureStore>(
            std::make_shared<kit::KeychainSecureStore>(AppEnv::profiled(QStringLiteral("tervanis"))));
    }
    return *store;
}

kit::ReadAheadSecureStore *readAheadStore()
{
    currentStore();
    return dynamic_cast<kit::ReadAheadSecureStore *>(current().get());
}

// Keys the program writes on its own, not on a user's choice: a refusal there is logged by their owners only.
bool secureStoreKeyIsAutomatic(const QString &key)
{
    return key == u"tervanis.email" || key == u"tervanis.device_id";
}

// Passes everything to the installed store and reports a refused write of a user's choice.
class ReportingSecureStore : public kit::SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return currentStore().read(std::move(key)); }
    QCoro::Task<> remove(QString key) override { return currentStore().remove(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override
    {
        const QString written = key;
        try {
            co_await currentStore().write(std::move(key), std::move(value));
        } catch (...) {
            if (written == u"tervanis.session") {
                UnkeptChoices::instance().report(UnkeptChoice::session);
            } else if (!secureStoreKeyIsAutomatic(written)) {
                UnkeptChoices::instance().report(UnkeptChoice::preference);
            }
            throw;
        }
    }
};
} // namespace

kit::SecureStore &appSecureStore()
{
    static ReportingSecureStore reporting;
    return reporting;
}

void setAppSecureStore(std::shared_ptr<kit::SecureStore> store)
{
    current() = std::move(store);
}

UnkeptChoices &UnkeptChoices::instance()
{
    static UnkeptChoices choices;
    return choices;
}

void UnkeptChoices::report(UnkeptChoice kind)
{
    if (!m_reported.contains(kind)) {
        m_reported.append(kind);
    }
    emit reported();
}

QList<UnkeptChoice> UnkeptChoices::takeUntold()
{
    QList<UnkeptChoice> untold;
    for (const UnkeptChoice kind : std::as_const(m_reported)) {
        if (!m_told.contains(kind)) {
            untold.append(kind);
            m_told.append(kind);
        }
    }
    return untold;
}

void UnkeptChoices::resetForTests()
{
    m_reported.clear();
    m_told.clear();
}

void readAheadAppSecureStore(const QStringList &keys)
{
    if (kit::ReadAheadSecureStore *store = readAheadStore()) {
        store->readAhead(keys);
    }
}

void dropAppSecureStoreReadAhead()
{
    if (kit::ReadAheadSecureStore *store = readAheadStore()) {
        store->dropReadAhead();
    }
}

} // namespace tervanis
