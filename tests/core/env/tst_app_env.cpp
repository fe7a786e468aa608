/*
 * Checks the web host, SIP and meeting addresses that `AppEnv` derives, and which profile names it
 * accepts. The settings are shared by the whole process, so a test copies them, changes the copy,
 * installs it with `overrideSettings()` and ends with `resetSettings()` to keep its values from
 * reaching the next test.
 */
#include <QTest>

#include "core/env/app_env.h"

using tervanis::AppEnv;

class TestAppEnv : public QObject
{
    Q_OBJECT
private slots:
    void webHost_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        // The scheme is dropped and the port stays. The fallback "d" differs from the expected
        // host, so falling back by mistake would show.
        QTest::newRow("explicit port kept") << "https://app.example.test:8443" << "d" << "app.example.test:8443";
        QTest::newRow("no port, bare host") << "https://app.example.test" << "d" << "app.example.test";
        QTest::newRow("unparsable uses default") << "::not a url::" << "fallback.test" << "fallback.test";
        QTest::newRow("empty uses default") << "" << "fallback.test" << "fallback.test";
    }
    void webHost()
    {
        QFETCH(QString, base);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        // The same row is checked twice: first with the values passed directly, then through the
        // installed settings.
        QCOMPARE(AppEnv::webHostOf(base, fallback), expected);

        AppEnv::Settings s = AppEnv::settings();
        s.webBaseUrl = base;
        s.defaultWebHost = fallback;
        AppEnv::overrideSettings(s);
        QCOMPARE(AppEnv::webHost(), expected);
        AppEnv::resetSettings();
    }

    void derivedAddresses()
    {
        QCOMPARE(AppEnv::sipWssUrl(QStringLiteral("pbx.example.test")), QStringLiteral("wss://pbx.example.test:8443/ws"));
        // An empty host is not replaced by a default; scheme, port and path are still put around
        // it.
        QCOMPARE(AppEnv::sipWssUrl(QString()), QStringLiteral("wss://:8443/ws"));
        AppEnv::Settings s = AppEnv::settings();
        s.webBaseUrl = QStringLiteral("https://app.example.test");
        AppEnv::overrideSettings(s);
        QCOMPARE(AppEnv::meetingUrl(QStringLiteral("abc-123")), QStringLiteral("https://app.example.test/meeting/abc-123"));
        AppEnv::resetSettings();
        // Pins the full release text, so raising the version means changing this line as well.
        QCOMPARE(AppEnv::settings().release, QStringLiteral("tervanis-softphone@1.0.50"));
    }

    void profileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letters") << "demo" << true;
        QTest::newRow("digits, dash and underscore") << "sup_2-b" << true;
        QTest::newRow("32 characters") << QString(32, QLatin1Char('a')) << true;
        QTest::newRow("33 characters") << QString(33, QLatin1Char('a')) << false;
        QTest::newRow("empty") << "" << false;
        // In many regular expression dialects `$` also matches just before a final newline, so a
        // pattern closed with it would accept "demo\n". The newline rows guard against that.
        QTest::newRow("trailing newline") << "demo\n" << false;
        QTest::newRow("trailing CR LF") << "demo\r\n" << false;
        QTest::newRow("leading newline") << "\ndemo" << false;
        QTest::newRow("inner newline") << "de\nmo" << false;
        // 33 characters in all, but 32 valid ones before the newline: a check that overlooks the
        // newline would also find the length acceptable.
        QTest::newRow("32 characters and a newline") << QString(32, QLatin1Char('a')) + QLatin1Char('\n') << false;
        QTest::newRow("space") << "demo " << false;
        QTest::newRow("path separator") << "../demo" << false;
        // A Unicode-aware letter test would accept ó, so the check has to be limited to ASCII.
        QTest::newRow("non-ASCII letter") << QStringLiteral("dem\u00f3") << false;
    }
    void profileName()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(AppEnv::isProfileName(name), accepted);
    }
};

QTEST_GUILESS_MAIN(TestAppEnv)
#include "tst_app_env.moc"
