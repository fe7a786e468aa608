#include "app_secure_store.h"

#include "core/env/app_env.h"
#include "kit/securestore/keychain_secure_store.h"
#include "kit/securestore/read_ahead_secure_store.h"

#include <QTimer>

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
        // A keyring without its collection asks the user to create one, in a window of its own, and holds the
        // write until answered: a session still unanswered a while after sign-in is told as not kept yet.
        const auto answered = std::make_shared<bool>(false);
        if (written == u"tervanis.session") {
            QTimer::singleShot(unansweredSessionWriteMs, &UnkeptChoices::instance(), [answered] {
                if (!*answered) {
                    UnkeptChoices::instance().report(UnkeptChoice::sessionUnanswered);
                }
            });
        }
        try {
            co_await currentStore().write(std::move(key), std::move(value));
            *answered = true;
        } catch (...) {
            *answered = true;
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
    const bool aboutSession = kind == UnkeptChoice::session || kind == UnkeptChoice::sessionUnanswered;
    const bool sessionReported
        = m_reported.contains(UnkeptChoice::session) || m_reported.contains(UnkeptChoice::sessionUnanswered);
    if (aboutSession ? !sessionReported : !m_reported.contains(kind)) {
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
