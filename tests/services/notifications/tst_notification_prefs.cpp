/*
 * Checks how notification preferences are read from and written to secure storage, and how in-app
 * alerts reach their listeners. Preferences travel as one text of name:value pieces under a single
 * key, and the load table fixes how that text is parsed. The controller tests go through a
 * provider container: a setter changes the published value at once, while the write to the store
 * finishes later and has to be waited for.
 */
#include "core/storage/app_secure_store.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/notifications/in_app_alert.h"
#include "services/notifications/notification_prefs.h"
#include "support/standin_wait.h"

#include <QTest>

using namespace tervanis;
using tervanis::testsupport::waitForTask;

class TestNotificationPrefs : public QObject
{
    Q_OBJECT

    std::shared_ptr<kit::MemorySecureStore> m_store;

private slots:
    // Installs a new, empty store for each test and each data row. NotificationPrefsStore is built
    // without a store argument, so this shared setting is how the test's store reaches it, and it
    // must be in place before anything loads or saves.
    void init()
    {
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
    }

    // Each row pairs a stored text with the full text expected after loading. A switch that the
    // stored text does not mention stays on.
    void load_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        const QString allOn = QStringLiteral("incomingCall:1,newMessage:1,sound:1,preview:1");
        QTest::newRow("nothing stored") << QString() << allOn;
        QTest::newRow("empty text") << "" << allOn;
        QTest::newRow("one switch off") << "newMessage:0"
                                        << "incomingCall:1,newMessage:0,sound:1,preview:1";
        // A value other than 1 counts as off, even one that reads as true.
        QTest::newRow("only 1 means on") << "sound:true"
                                         << "incomingCall:1,newMessage:1,sound:0,preview:1";
        QTest::newRow("later piece wins") << "incomingCall:1,incomingCall:0"
                                          << "incomingCall:0,newMessage:1,sound:1,preview:1";
        // The leading space makes the name different from sound, so the piece is ignored and sound
        // stays on.
        QTest::newRow("names are not trimmed") << " sound:0" << allOn;
        QTest::newRow("names keep their case") << "Sound:0" << allOn;
        QTest::newRow("piece without colon skipped") << "preview,preview:0"
                                                     << "incomingCall:1,newMessage:1,sound:1,preview:0";
        // The name ends at the first colon and the value starts after the last one. So preview:1:0
        // turns preview off, and sound:x:1 reads as 1 and leaves sound on.
        QTest::newRow("value after the last colon") << "sound:x:1,preview:1:0"
                                                    << "incomingCall:1,newMessage:1,sound:1,preview:0";
        QTest::newRow("unknown names ignored") << "volume:0,sound:0"
                                               << "incomingCall:1,newMessage:1,sound:0,preview:1";
    }
    void load()
    {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        // A null text means that no entry is written at all, while an empty one is stored as an
        // entry; both must load as the defaults.
        if (!stored.isNull()) {
            m_store->setEntry(QStringLiteral("tervanis.notifications"), stored);
        }
        QCOMPARE(waitForTask(NotificationPrefsStore().load()).value->toText(), loaded);
    }

    void unreadableStoreGivesDefaults()
    {
        // The entry differs from the defaults, so getting the defaults back shows that the failure
        // was handled and the entry was not read.
        m_store->setEntry(QStringLiteral("tervanis.notifications"), QStringLiteral("sound:0"));
        m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        QCOMPARE(*waitForTask(NotificationPrefsStore().load()).value, NotificationPrefs {});
    }

    void settersPublishAtOnceAndStore()
    {
        kit::ProviderContainer container;
        auto &controller = container.notifier(notificationPrefsProvider);
        controller.setSound(false);
        controller.setPreview(false);
        // Read without running the event loop, so both changes must already be published. The
        // values follow the order of the text: incomingCall, newMessage, sound, preview.
        QCOMPARE(container.read(notificationPrefsProvider), (NotificationPrefs {true, true, false, false}));
        // The write is asynchronous, hence the retrying comparison. Two setters ran back to back,
        // and the text that ends up stored must contain both changes.
        QTRY_COMPARE(m_store->entries().value(QStringLiteral("tervanis.notifications")),
            QStringLiteral("incomingCall:1,newMessage:1,sound:0,preview:0"));
        controller.setIncomingCall(false);
        controller.setNewMessage(false);
        QTRY_COMPARE(m_store->entries().value(QStringLiteral("tervanis.notifications")),
            QStringLiteral("incomingCall:0,newMessage:0,sound:0,preview:0"));
    }

    void failedSaveKeepsTheChange()
    {
        m_store->setFailure(kit::SecureStoreFailure::Kind::unavailable);
        // The override fixes the starting value with newMessage off, so switching it on is a
        // visible change. All four switches are then on, which equals the default value used in
        // the comparison below.
        kit::ProviderContainer container({notificationPrefsProvider.overrideWith([] {
            return std::make_unique<NotificationPrefsController>(NotificationPrefs {true, false, true, true});
        })});
        QCOMPARE(container.read(notificationPrefsProvider).newMessage, false);
        container.notifier(notificationPrefsProvider).setNewMessage(true);
        QCOMPARE(container.read(notificationPrefsProvider), NotificationPrefs {});
        QVERIFY(m_store->entries().isEmpty());
    }

    void everyAlertIsNew()
    {
        kit::ProviderContainer container;
        QVERIFY(!container.read(messageAlertProvider));
        int changes = 0;
        const auto subscription = container.listen(messageAlertProvider,
            [&changes](const std::optional<InAppAlert> &, const std::optional<InAppAlert> &) { ++changes; });
        const InAppAlert alert {QStringLiteral("WhatsApp · Ana"), QStringLiteral("hola"), QStringLiteral("whatsapp")};
        container.set(messageAlertProvider, std::optional(alert));
        // The same alert is set a second time on purpose. Two identical messages in a row are two
        // events, so the provider must notify its listener even though the value compares the
        // same; skipping equal values would give a count of 1.
        container.set(messageAlertProvider, std::optional(alert));
        QCOMPARE(changes, 2);
        QCOMPARE(container.read(messageAlertProvider)->title, QStringLiteral("WhatsApp · Ana"));
    }
};

// No widgets are used here, so a core application without a GUI is enough; it still supplies the
// event loop that the asynchronous saves need.
QTEST_GUILESS_MAIN(TestNotificationPrefs)
#include "tst_notification_prefs.moc"
