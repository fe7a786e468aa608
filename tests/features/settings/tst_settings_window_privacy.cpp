/*
 * Tests the window and privacy sections against what they change outside themselves: the secure
 * store, the autostart entry, the navigation providers and the log files. Two store subclasses
 * stand in for slow and failing saves; the tests that install one with setAppSecureStore put the
 * fixture's store back at their end. Most checks click a row or button in a view and then wait for
 * the message or the stored value. The last test needs no view and checks that redactForDisplay
 * removes secrets from text.
 */
#include <QTest>

#include "settings_fixture.h"
#include "support/desktop_env.h"

#include "core/window/window_prefs_store.h"
#include "data/providers/shell_selections.h"
#include "features/settings/settings_view.h"
#include "features/settings/window_settings.h"
#include "services/observability/redact.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>

using namespace tervanis;

namespace {

// The signal a held write waits for. (QTimer::timeout carries a private argument that an awaited signal
// binds as a null reference.)
class WriteGate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// Writes wait until the gate opens, so a save can still be out when its view's container ends.
class GatedSecureStore : public kit::MemorySecureStore
{
public:
    // waiting() counts writes that have begun and not finished, including those past the gate.
    // written() rises after the base class has stored the value, so a test that sees 1 can read
    // the entry. Key and value are taken by value because the coroutine must still own them when
    // it resumes.
    QCoro::Task<> write(QString key, QString value) override
    {
        ++m_waiting;
        if (!m_open) {
            co_await qCoro(&m_gate, &WriteGate::opened);
        }
        co_await MemorySecureStore::write(std::move(key), std::move(value));
        --m_waiting;
        ++m_written;
    }

    void open()
    {
        // Set before the signal is queued: a write that begins in between finds the gate open and
        // does not wait.
        m_open = true;
        // On a later turn, as the timer did, so the write resumes outside this call.
        QMetaObject::invokeMethod(&m_gate, &WriteGate::opened, Qt::QueuedConnection);
    }
    int waiting() const { return m_waiting; }
    int written() const { return m_written; }

private:
    WriteGate m_gate;
    bool m_open = false;
    int m_waiting = 0;
    int m_written = 0;
};

// Counts the writes that failed, so a test can wait until a save has been tried and refused.
class RefusingSecureStore : public kit::MemorySecureStore
{
public:
    // Counts the failure and throws it on, so the code that saves still meets the error. The count
    // rises before that code has handled it, which is why a test should let events run after
    // seeing refused() change.
    QCoro::Task<> write(QString key, QString value) override
    {
        try {
            co_await MemorySecureStore::write(std::move(key), std::move(value));
        } catch (...) {
            ++m_refused;
            throw;
        }
    }
    int refused() const { return m_refused; }

private:
    int m_refused = 0;
};

} // namespace

class TestSettingsWindowPrivacy : public QObject
{
    Q_OBJECT

    test::SettingsFixture m_fx;

    // The file is closed when the function returns, so the bytes are on disk for the next step. A
    // failed QVERIFY leaves this helper but not the test that called it.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static QWidget *child(QWidget *view, const char *name) { return view->findChild<QWidget *>(QLatin1String(name)); }

private slots:
    void init()
    {
        QVERIFY(m_fx.start());
        m_fx.makeContainer();
    }

    void cleanup() { m_fx.stop(); }

    // Follows the three switches from their first values through a change, a simulated restart
    // and, for start-at-login, back off again.
    void firstStartAndEachSwitchAgainstItsStore()
    {
        // The start-at-login entry is prepared by the service's start.
        desktoptest::awaitTask(m_fx.platform->init());
        auto view = std::make_unique<WindowSettings>();
        view->show();
        // On a first start closing to the tray is on and the other two are off.
        QTRY_VERIFY(view->closeToTrayRow()->value());
        QVERIFY(!view->startMinimizedRow()->value());
        QVERIFY(!view->launchAtStartupRow()->value());

        // Start with the system: the desktop's autostart entry, then what the desktop answers.
        const QString autostart = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart/tervanis-softphone.desktop");
        // Checked before the click: an entry outside the fixture's home would alter the autostart
        // folder of whoever runs the test.
        QVERIFY2(autostart.startsWith(m_fx.home->path()), qPrintable(autostart));
        view->launchAtStartupRow()->toggle()->click();
        QTRY_VERIFY(view->launchAtStartupRow()->value());
        QVERIFY(QFile::exists(autostart));

        view->closeToTrayRow()->toggle()->click();
        // The switch starts on, so one click stores the text "false"; startMinimized starts off
        // and stores "true".
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.window.closeToTray")), QStringLiteral("false"));
        QTRY_VERIFY(!view->closeToTrayRow()->value());
        view->startMinimizedRow()->toggle()->click();
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.window.startMinimized")), QStringLiteral("true"));
        QTRY_VERIFY(view->startMinimizedRow()->value());

        // A restart reads the three back.
        view.reset();
        // A new container holds no values from the old one, so the next view has to read them from
        // the store, which is still the same. The old view is gone by now.
        m_fx.makeContainer();
        auto again = std::make_unique<WindowSettings>();
        again->show();
        // This switch now differs from its first value, so seeing it on shows that the stored
        // values have arrived. closeToTray is read after it, since its first value is the opposite
        // of the stored one.
        QTRY_VERIFY(again->startMinimizedRow()->value());
        QVERIFY(!again->closeToTrayRow()->value());
        QVERIFY(again->launchAtStartupRow()->value());

        again->launchAtStartupRow()->toggle()->click();
        QTRY_VERIFY(!again->launchAtStartupRow()->value());
        QVERIFY(!QFile::exists(autostart));
    }

    void aFailedSaveKeepsTheSwitch()
    {
        auto store = std::make_shared<RefusingSecureStore>();
        setAppSecureStore(store);
        auto view = std::make_unique<WindowSettings>();
        view->show();
        QTRY_VERIFY(view->closeToTrayRow()->value());
        // Set after the view has loaded, so the write of the click is what fails.
        store->setFailure(kit::SecureStoreFailure::Kind::accessDenied);
        view->closeToTrayRow()->toggle()->click();
        QTRY_COMPARE_WITH_TIMEOUT(store->refused(), 1, 15000);
        QCoreApplication::processEvents(); // a refresh the failure might have queued
        QVERIFY(view->closeToTrayRow()->value());
        store->setFailure(std::nullopt);
        // Read with the failure lifted: the refused write left no entry behind.
        QVERIFY(!store->entries().contains(QStringLiteral("tervanis.window.closeToTray")));
        setAppSecureStore(m_fx.store);
    }

    void aSaveEndingAfterItsContainerDoesNothingMore()
    {
        auto store = std::make_shared<GatedSecureStore>();
        setAppSecureStore(store);
        auto view = std::make_unique<WindowSettings>();
        view->show();
        QTRY_VERIFY(view->closeToTrayRow()->value());
        view->closeToTrayRow()->toggle()->click();
        // The save has begun and is held at the gate. Without this wait the view could be gone
        // before there is any write to finish late.
        QTRY_COMPARE(store->waiting(), 1);

        // The section closes and the session's container ends while the write is still out.
        view.reset();
        // The view went first, then the scope, then the container. cleanup later calls stop with
        // both already empty.
        m_fx.scope.reset();
        m_fx.container->dispose();
        m_fx.container.reset();
        // The write finishes now, and the save after it must not touch the container that is gone.
        store->open();
        // Reaching 1 means the held write ran to its end with no view or container left.
        QTRY_COMPARE_WITH_TIMEOUT(store->written(), 1, 15000);
        QCOMPARE(store->entries().value(QStringLiteral("tervanis.window.closeToTray")), QStringLiteral("false"));
        setAppSecureStore(m_fx.store);
    }

    void privacyShowsTheDataFolder()
    {
        PrivacySettings view;
        // The view is not shown here; the row has its value as soon as it is built.
        const auto *folder = view.findChild<AboutRow *>(QStringLiteral("privacyLocalData"));
        QCOMPARE(folder->value(), m_fx.home->filePath(QStringLiteral("appdata")) + QStringLiteral("/tervanis_softphone"));
    }

    void clearingTheCacheLeavesForTheDialer()
    {
        // Both selections start on the privacy tab, so the checks at the end can tell them apart:
        // the section moves to the dialer, while the chosen settings tab stays.
        m_fx.container->set(navSectionProvider, NavSection::settings);
        m_fx.container->set(settingsTabProvider, QStringLiteral("privacidad"));
        PrivacySettings view;
        view.resize(720, 900);
        view.show();
        QTest::mouseClick(child(&view, "privacyClearCache"), Qt::LeftButton);
        QCOMPARE(m_fx.message(&view), QStringLiteral("Caché de datos limpiada"));
        QCOMPARE(m_fx.container->read(navSectionProvider), NavSection::dialer);
        QCOMPARE(m_fx.container->read(settingsTabProvider), QStringLiteral("privacidad"));
    }

    void deletingTheLogRemovesTheRotatedCopyToo()
    {
        CrashReporter::logInfo(QStringLiteral("SIP.dial"), QStringLiteral("marcando 5550001"));
        const QString log = CrashReporter::pathToLog();
        // The rotated copy is written by hand, which saves filling the log until it rotates.
        writeFile(log + QStringLiteral(".1"), "older lines: marcando 5550002\n");
        PrivacySettings view;
        view.resize(720, 900);
        view.show();
        QTest::mouseClick(child(&view, "privacyDeleteLog"), Qt::LeftButton);
        QCOMPARE(m_fx.message(&view), QStringLiteral("Registro de diagnóstico borrado"));
        // QFileInfo gives size 0 for a missing file too, so an emptied log and a removed one both
        // pass.
        QCOMPARE(QFileInfo(log).size(), 0);
        QVERIFY(!QFile::exists(log + QStringLiteral(".1")));
    }

    void deletingWithoutALogCreatesNone()
    {
        const QString log = CrashReporter::pathToLog();
        // Makes sure no log is there beforehand; the last check would mean nothing otherwise.
        // Having nothing to delete still counts as success in the message.
        QVERIFY(!QFile::exists(log));
        PrivacySettings view;
        view.resize(720, 900);
        view.show();
        QTest::mouseClick(child(&view, "privacyDeleteLog"), Qt::LeftButton);
        QCOMPARE(m_fx.message(&view), QStringLiteral("Registro de diagnóstico borrado"));
        QVERIFY(!QFile::exists(log));
    }

    void aRotatedCopyThatStaysIsNotReportedAsDeleted()
    {
        // A folder where the rotated copy would be cannot be removed as a file.
        const QString rotated = CrashReporter::pathToLog() + QStringLiteral(".1");
        // The inner folder also keeps the outer one from being removed as an empty directory.
        QVERIFY(QDir().mkpath(rotated + QStringLiteral("/inner")));
        PrivacySettings view;
        view.resize(720, 900);
        view.show();
        QTest::mouseClick(child(&view, "privacyDeleteLog"), Qt::LeftButton);
        QCOMPARE(m_fx.message(&view), QStringLiteral("No se pudo borrar todo el registro de diagnóstico"));
    }

    // leak is the part of text that must be gone from the result. The rows cover secrets
    // recognised by what stands around them, such as a query parameter, a JSON key or a name in
    // Spanish, and one recognised by its shape.
    void redactionForDisplay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("leak");
        QTest::newRow("query token") << "GET /ws?token=abc123def&x=1" << "abc123def";
        QTest::newRow("bearer") << "Authorization: Bearer abc.def.ghi" << "abc.def.ghi";
        QTest::newRow("json password") << R"({"email":"a@b.c","password":"hunter22"})" << "hunter22";
        QTest::newRow("json sip password") << R"({"sip_password": "S1pS3cret"})" << "S1pS3cret";
        QTest::newRow("json refresh token") << R"({"refreshToken":"r-998877"})" << "r-998877";
        QTest::newRow("named value") << "registrando 1001 password=Zz9yY8xX" << "Zz9yY8xX";
        QTest::newRow("spanish name") << "contraseña: Mi-Clave-1" << "Mi-Clave-1";
        QTest::newRow("bare jwt") << "token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.sig_part" << "eyJhbGciOiJIUzI1NiJ9";
        // Nothing in this text marks the word as a secret; it is found because the test passes it
        // in as a known value.
        QTest::newRow("known sip password anywhere") << "REGISTER with Sup3rSecretSip now" << "Sup3rSecretSip";
    }

    void redactionForDisplay()
    {
        QFETCH(QString, text);
        QFETCH(QString, leak);
        const QString shown = redactForDisplay(text, {QStringLiteral("Sup3rSecretSip")});
        QVERIFY2(!shown.contains(leak), qPrintable(shown));
        // Without this second check, a function that returned an empty string would pass.
        QVERIFY2(shown.contains(QStringLiteral("<redactado>")), qPrintable(shown));
    }
};

// The moc file included below serves WriteGate as well as the test class, as both declare Q_OBJECT
// in this source file.
QTEST_MAIN(TestSettingsWindowPrivacy)
#include "tst_settings_window_privacy.moc"
