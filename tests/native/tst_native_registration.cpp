#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"

#include <QTest>

using tervanis::test::PjwLibrary;
using tervanis::test::SipTestbed;

namespace {
constexpr int kRegistering = 1;
constexpr int kRegistered = 2;
constexpr int kFailed = 3;
} // namespace

// Registration over TLS against kamailio: digest passwords, the registrar's certificate chain and name, and a
// registrar that goes away and comes back.
class TestNativeRegistration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
        qputenv("PJW_AUDIO_SOURCE", "silence");
        qputenv("PJW_AUDIO_SINK", "null");
    }

    void cleanupTestCase() { m_lib->shutdown(); }

    void cleanup()
    {
        m_lib->shutdown();
        qunsetenv("PJW_CA_FILE");
    }

    void registersOnlyWithTheRightPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("outcome");
        QTest::newRow("right password") << QStringLiteral("alicepw") << kRegistered;
        QTest::newRow("wrong password") << QStringLiteral("not-it") << kFailed;
    }
    void registersOnlyWithTheRightPassword()
    {
        QFETCH(QString, password);
        QFETCH(int, outcome);
        SipTestbed bed;
        QString error;
        QVERIFY2(bed.startRegistrar(&error), qPrintable(error));
        qputenv("PJW_CA_FILE", bed.caFile().toUtf8());
        QCOMPARE(m_lib->startWithEvents(), 0);
        m_lib->clearEvents();

        m_lib->registerAccount(QStringLiteral("alice"), password, bed.domain());
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), outcome, 15000);
        QCOMPARE(m_lib->events().constFirst().code, kRegistering);
        // The password never reaches the registrar's view of the traffic in the clear.
        QVERIFY(!bed.kamailio().log().contains(password));
    }

    void registrarNamedByHost()
    {
        SipTestbed bed;
        QString error;
        QVERIFY2(bed.startRegistrar(&error), qPrintable(error));
        qputenv("PJW_CA_FILE", bed.caFile().toUtf8());
        QCOMPARE(m_lib->startWithEvents(), 0);
        m_lib->clearEvents();

        // The name is looked up away from the SIP thread and the certificate is checked against it.
        m_lib->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"),
            QStringLiteral("localhost:%1").arg(bed.kamailio().tlsPort()));
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), kRegistered, 15000);

        // A name that does not resolve fails the registration instead of holding the library up.
        m_lib->clearEvents();
        m_lib->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"), QStringLiteral("pbx.invalid"));
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), kFailed, 30000);
        QCOMPARE(m_lib->mute(-1, true), -1); // the SIP thread still answers at once
    }

    void refusesARegistrarItCannotVerify_data()
    {
        QTest::addColumn<int>("certificate");
        QTest::addColumn<bool>("trustTestCa");
        QTest::newRow("certificate for another name") << int(SipTestbed::Certificate::WrongName) << true;
        QTest::newRow("self-signed certificate") << int(SipTestbed::Certificate::SelfSigned) << true;
        QTest::newRow("CA not trusted") << int(SipTestbed::Certificate::Valid) << false;
    }
    void refusesARegistrarItCannotVerify()
    {
        QFETCH(int, certificate);
        QFETCH(bool, trustTestCa);
        SipTestbed bed;
        QString error;
        QVERIFY2(bed.startRegistrar(&error, SipTestbed::Certificate(certificate)), qPrintable(error));
        if (trustTestCa) {
            qputenv("PJW_CA_FILE", bed.caFile().toUtf8());
        }
        QCOMPARE(m_lib->startWithEvents(), 0);
        m_lib->clearEvents();

        m_lib->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"), bed.domain());
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), kFailed, 15000);
        QVERIFY(!m_lib->hasEvent(1, -1, kRegistered));
        QVERIFY(!bed.kamailio().log().contains(QStringLiteral("REGISTER sip:")));
    }

    void registersAgainWhenTheRegistrarReturns()
    {
        SipTestbed bed;
        QString error;
        QVERIFY2(bed.startRegistrar(&error), qPrintable(error));
        qputenv("PJW_CA_FILE", bed.caFile().toUtf8());
        QCOMPARE(m_lib->startWithEvents(), 0);
        m_lib->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"), bed.domain());
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), kRegistered, 15000);

        bed.stopRegistrar();
        m_lib->clearEvents();
        m_lib->reregister(); // its result is not part of the contract; the outcome arrives as events
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), kFailed, 15000);

        QVERIFY2(bed.restartRegistrar(&error), qPrintable(error));
        m_lib->clearEvents();
        m_lib->reregister(); // its result is not part of the contract; the outcome arrives as events
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), kRegistered, 15000);
    }

    void noticesTheLossOfTheRegistrarAndRegistersWhenItReturns()
    {
        SipTestbed bed;
        QString error;
        QVERIFY2(bed.startRegistrar(&error), qPrintable(error));
        qputenv("PJW_CA_FILE", bed.caFile().toUtf8());
        QCOMPARE(m_lib->startWithEvents(), 0);
        m_lib->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"), bed.domain());
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), kRegistered, 15000);

        // No call from the host: the library watches its connection to the registrar.
        bed.stopRegistrar();
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), kFailed, 10000);
        QVERIFY2(bed.restartRegistrar(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), kRegistered, 30000);
    }

private:
    PjwLibrary *m_lib = nullptr;
};

QTEST_GUILESS_MAIN(TestNativeRegistration)
#include "tst_native_registration.moc"
