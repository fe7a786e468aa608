/*
 * Drives the connection and diagnostics settings views with a session supplied by the fixture, and
 * checks the rows, buttons, status title and copied report. A test signs in or writes the log
 * first and builds its view afterwards, so the first assertions see what the view reads while it
 * is being built. Later changes come from engine signals or clicks. The log is a real file at the
 * crash reporter's path, which the test fills itself.
 */
#include <QTest>

#include "settings_fixture.h"

#include "features/settings/about_settings.h"
#include "features/settings/connection_settings.h"
#include "services/session/session_store.h"
#include "services/telephony/telephony_engine.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace tervanis;

class TestSettingsConnection : public QObject
{
    Q_OBJECT

    test::SettingsFixture m_fx;

    // Truncating drops what an earlier call wrote, so lengths computed from the bytes stay exact.
    // The file closes when it goes out of scope, which puts all the bytes on disk before the
    // caller builds a view. A failed QVERIFY marks the test as failed but returns only from this
    // helper.
    static void writeLog(const QByteArray &bytes)
    {
        QFile file(CrashReporter::pathToLog());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    // Runs before each test function and again before each data row. If a check fails here, Qt
    // Test skips the test body.
    void init()
    {
        QVERIFY(m_fx.start());
        m_fx.makeContainer();
    }

    void cleanup() { m_fx.stop(); }

    // The extension's domain wins, an empty one falls back to the tenant's, and with both empty
    // the server and URL rows show a dash instead of a URL without a host.
    void endpointRows_data()
    {
        QTest::addColumn<QString>("extensionDomain");
        QTest::addColumn<QString>("tenantDomain");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("url");
        QTest::newRow("extension's own domain") << "sip.acme.mx" << "pbx.acme.mx" << "sip.acme.mx"
                                                << "wss://sip.acme.mx:8443/ws";
        QTest::newRow("tenant's domain") << "" << "pbx.acme.mx" << "pbx.acme.mx" << "wss://pbx.acme.mx:8443/ws";
        QTest::newRow("no domain at all") << "" << "" << "—" << "—";
    }

    // The number, user and transport rows are the same in all three cases. Reconnect also stays
    // enabled without any domain, because it depends on there being an extension.
    void endpointRows()
    {
        QFETCH(QString, extensionDomain);
        QFETCH(QString, tenantDomain);
        QFETCH(QString, server);
        QFETCH(QString, url);
        Session session = test::agentSession();
        session.extension->sipDomain = extensionDomain;
        session.tenant.sipDomain = tenantDomain;
        m_fx.signIn(session);
        ConnectionSettings view;
        QCOMPARE(view.row(0)->value(), server);
        QCOMPARE(view.row(1)->value(), QStringLiteral("+52 55 8800 1001"));
        QCOMPARE(view.row(2)->value(), QStringLiteral("1001"));
        QCOMPARE(view.row(3)->value(), QStringLiteral("WSS (WebSocket seguro, :8443)"));
        QCOMPARE(view.row(4)->value(), url);
        QVERIFY(view.reconnectButton()->isEnabled());
        // The view is never shown, so isVisible() would be false in any case. isVisibleTo() tells
        // whether the warning would appear once its parent does.
        QVERIFY(!view.warning()->isVisibleTo(&view));
    }

    // The engine's signal is emitted by hand, so no SIP server takes part. The title is polled
    // because it may change only after the event loop has run.
    void statusFollowsTheRegistration()
    {
        m_fx.signIn(test::agentSession());
        ConnectionSettings view;
        QCOMPARE(view.statusTitle()->text(), QStringLiteral("Sin registrar"));
        emit m_fx.engine->registrationStateChanged(RegistrationState::registered);
        QTRY_COMPARE(view.statusTitle()->text(), QStringLiteral("En línea"));
        emit m_fx.engine->registrationStateChanged(RegistrationState::failed);
        QTRY_COMPARE(view.statusTitle()->text(), QStringLiteral("SIP caído"));
    }

    void withoutExtensionReconnectIsOff()
    {
        m_fx.signIn(test::agentSession(false));
        ConnectionSettings view;
        QVERIFY(view.warning()->isVisibleTo(&view));
        // The prefix is the warning sign, the variation selector that asks for its emoji form, and
        // a space.
        QVERIFY(view.warning()->text().startsWith(QStringLiteral("\u26A0\uFE0F ")));
        QVERIFY(!view.reconnectButton()->isEnabled());
        QCOMPARE(view.row(1)->value(), QStringLiteral("—"));
        QCOMPARE(view.row(2)->value(), QStringLiteral("—"));
    }

    // An inactive extension differs from a missing one: the button stays enabled and the click is
    // answered with a message, which must be there as soon as click() returns.
    void reconnectWithAnInactiveExtension()
    {
        Session session = test::agentSession();
        session.extension->isActive = false;
        m_fx.signIn(session);
        ConnectionSettings view;
        view.show();
        QVERIFY(view.reconnectButton()->isEnabled());
        view.reconnectButton()->click();
        QCOMPARE(m_fx.message(&view), QStringLiteral("No hay una extensión activa para registrar."));
    }

    // The view follows the English locale while the copied report keeps its Spanish labels, so
    // both languages are expected in one test.
    void diagnosticsRowsAndTheSpanishReport()
    {
        AppLocalizations::setLocale(QLocale(QLocale::English));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
        m_fx.signIn(test::agentSession());
        m_fx.container->set(sessionPersistedProvider, false);
        // This second copy must carry the same secrets as the signed-in session, since the log
        // below is written from it.
        const Session session = test::agentSession();
        // Each secret appears in another form: after "password=", as a URL parameter, and bare
        // after a word. Looking for key names alone would miss the last one.
        writeLog("[t] (SIP) REGISTER sip:1001@sip.acme.mx password=" + session.extension->sipPassword.toUtf8()
            + "\n[t] (auth) GET /ws?token=" + session.tokens.accessToken.toUtf8() + "\n[t] (auth) refresh "
            + session.tokens.refreshToken.toUtf8() + "\n");
        DiagnosticsSettings view;
        view.show();
        QTRY_COMPARE(view.row(0)->value(), QStringLiteral("2.3.1"));
        QCOMPARE(view.row(3)->value(), QStringLiteral("unregistered"));
        QCOMPARE(view.row(4)->value(), QStringLiteral("SIP-WSS (WebRTC)"));
        QCOMPARE(view.row(6)->value(), QStringLiteral("No — the system keyring refused to store it"));
        QCOMPARE(view.row(7)->value(), QStringLiteral("Available"));
        QCOMPARE(view.row(8)->value(), CrashReporter::pathToLog());

        const QString shown = view.logBox()->toPlainText();
        for (const QString &secret :
            {session.extension->sipPassword, session.tokens.accessToken, session.tokens.refreshToken}) {
            QVERIFY2(!shown.contains(secret), qPrintable(shown));
        }
        // Without this check an empty log box would pass the loop above.
        QVERIFY(shown.contains(QStringLiteral("REGISTER sip:1001@sip.acme.mx")));

        view.copyButton()->click();
        QCOMPARE(m_fx.message(&view), QStringLiteral("Diagnostics copied to clipboard"));
        const QString report = QGuiApplication::clipboard()->text();
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Tervanis Softphone — Diagnóstico"));
        QCOMPARE(lines.value(1), QStringLiteral("Versión: 2.3.1"));
        QCOMPARE(lines.value(4), QStringLiteral("Registro SIP: unregistered"));
        QCOMPARE(lines.value(5), QStringLiteral("Servidor SIP: sip.acme.mx"));
        QCOMPARE(lines.value(6), QStringLiteral("Extensión: +52 55 8800 1001 (usuario SIP: 1001)"));
        QCOMPARE(lines.value(7), QStringLiteral("Usuario: ana@acme.mx  ·  Tenant: Acme MX"));
        QCOMPARE(lines.value(8), QString());
        QCOMPARE(lines.value(9), QStringLiteral("--- log reciente ---"));
        for (const QString &secret :
            {session.extension->sipPassword, session.tokens.accessToken, session.tokens.refreshToken}) {
            QVERIFY2(!report.contains(secret), qPrintable(report));
        }
    }

    // The log holds 7000 bytes. The view keeps the last 4000, which are 3000 b and 1000 c. A limit
    // of 6000 reaches back to 2000 of the a's, so 2001 in a row must not be found.
    void logTailLengths()
    {
        writeLog(QByteArray(3000, 'a') + QByteArray(3000, 'b') + QByteArray(1000, 'c'));
        DiagnosticsSettings view;
        QCOMPARE(view.logBox()->toPlainText().size(), 4000);
        QVERIFY(view.logBox()->toPlainText().endsWith(QByteArray(1000, 'c')));
        // With no session and no version given, the report shows dashes for user and tenant and
        // falls back to 1.0.50.
        const QString report = diagnosticsReport(std::nullopt, RegistrationState::unregistered, std::nullopt,
            redactedLogTail(std::nullopt, 6000));
        QVERIFY(report.contains(QString(2000, QLatin1Char('a')) + QString(3000, QLatin1Char('b'))));
        QVERIFY(!report.contains(QString(2001, QLatin1Char('a'))));
        QVERIFY(report.contains(QStringLiteral("Usuario: —  ·  Tenant: —")));
        QVERIFY(report.contains(QStringLiteral("Versión: 1.0.50")));

        // A log of nothing but whitespace counts as empty: the box gives way to the notice.
        writeLog("   \n\t ");
        DiagnosticsSettings blank;
        QVERIFY(blank.noLogs()->isVisibleTo(&blank));
        QVERIFY(!blank.logBox()->isVisibleTo(&blank));
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included at
// the end.
QTEST_MAIN(TestSettingsConnection)
#include "tst_settings_connection.moc"
