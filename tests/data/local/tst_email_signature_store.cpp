/*
 * Checks that EmailSignatureStore keeps the signature text in the secure store, and that
 * emailSignatureProvider holds on to what it read until it is invalidated. Each test starts with
 * an empty in-memory store installed as the app's own, through which it can look at the raw entry
 * or make the store fail.
 */
#include <QTest>

#include "core/storage/app_secure_store.h"
#include "data/local/email_signature_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "support/standin_wait.h"

using namespace tervanis;
using tervanis::testsupport::waitForTask;

namespace {

// Turns a task without a result into one that yields true, the form waitForTask is given here; an
// exception from the task still comes out through co_await.
QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

// Lets the enum travel through a QVariant, which the data column and QFETCH need. The macro has to
// stand outside the namespaces.
Q_DECLARE_METATYPE(kit::SecureStoreFailure::Kind)

class TestEmailSignatureStore : public QObject
{
    Q_OBJECT

    std::shared_ptr<kit::MemorySecureStore> m_secure;

private slots:
    void init()
    {
        m_secure = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_secure);
    }

    void loadAndSave()
    {
        EmailSignatureStore store;
        // With nothing stored, loading gives an empty text and not an error.
        QCOMPARE(*waitForTask(store.load()).value, QString());

        // The line break and the accented letters must come back unchanged.
        const QString signature = QStringLiteral("Ana López\nSoporte · Tervanis");
        QVERIFY(!waitForTask(completed(store.save(signature))).error);
        QCOMPARE(m_secure->entries().value(QStringLiteral("tervanis.email.signature")), signature);
        QCOMPARE(*waitForTask(store.load()).value, signature);

        QVERIFY(!waitForTask(completed(store.save(QString()))).error);
        QCOMPARE(*waitForTask(store.load()).value, QString());
    }

    void failuresOfTheSecureStore_data()
    {
        QTest::addColumn<kit::SecureStoreFailure::Kind>("kind");
        QTest::newRow("unavailable") << kit::SecureStoreFailure::Kind::unavailable;
        QTest::newRow("access denied") << kit::SecureStoreFailure::Kind::accessDenied;
    }
    void failuresOfTheSecureStore()
    {
        QFETCH(kit::SecureStoreFailure::Kind, kind);
        // An old text is present, so the empty result below comes from the failure and not from a
        // missing entry.
        m_secure->setEntry(QStringLiteral("tervanis.email.signature"), QStringLiteral("vieja"));
        m_secure->setFailure(kind);
        EmailSignatureStore store;
        // Reading never fails; saving reports the failure to the caller.
        const auto loaded = waitForTask(store.load());
        QVERIFY(!loaded.error);
        QCOMPARE(*loaded.value, QString());
        const auto saved = waitForTask(completed(store.save(QStringLiteral("nueva"))));
        // The failure keeps its kind on the way through save.
        QCOMPARE(saved.errorAs<kit::SecureStoreFailure>()->kind(), kind);
    }

    void providerKeepsTextUntilInvalidated()
    {
        m_secure->setEntry(QStringLiteral("tervanis.email.signature"), QStringLiteral("uno"));
        kit::ProviderContainer container;
        auto subscription = container.listen(emailSignatureProvider, [](const auto &, const auto &) {});
        QTRY_VERIFY(container.read(emailSignatureProvider).hasValue());
        QCOMPARE(container.read(emailSignatureProvider).value(), QStringLiteral("uno"));

        const auto store = container.read(emailSignatureStoreProvider);
        QVERIFY(!waitForTask(completed(store->save(QStringLiteral("dos")))).error);
        // Saving does not refresh the provider; it still gives the text it loaded first.
        QCOMPARE(container.read(emailSignatureProvider).value(), QStringLiteral("uno"));

        container.invalidate(emailSignatureProvider);
        // An absent value is read as empty text, so the macro keeps trying until the new load is
        // done.
        QTRY_COMPARE(container.read(emailSignatureProvider).valueOrNull().value_or(QString()), QStringLiteral("dos"));
        container.dispose();
    }
};

QTEST_MAIN(TestEmailSignatureStore)
#include "tst_email_signature_store.moc"
