/*
 * Checks the call widgets one at a time: a test mounts a single widget in the fixture's window,
 * feeds it call lines or a registration state, and compares what it shows with what it asks of the
 * engine. The order is makeContainer(), mount(), then publishing, with a change of language before
 * all three. Plain functions, such as those for initials and lit bars, are called without a
 * window. The latency probe is run against a local server and against a closed port.
 */
#include <QTest>
#include <QJsonObject>

#include "call_screens_fixture.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "features/call/call_control_button.h"
#include "features/call/compact_call_screen.h"
#include "features/call/connection_quality_bars.h"
#include "features/call/dtmf_pad.h"
#include "features/call/incoming_call_overlay.h"
#include "features/call/registration_indicator.h"
#include "features/call/transfer_sheet.h"
#include "kit/http/http_client.h"
#include "services/telephony/connection_latency.h"
#include "shared/search_field.h"
#include "support/standin_wait.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tervanis;

// The columns of the data slots carry both enums, which needs these declarations.
Q_DECLARE_METATYPE(tervanis::CallState)
Q_DECLARE_METATYPE(tervanis::CallDirection)
using CompactControl = CompactCallScreen::Control;

// The incoming overlay, the registration pill, the compact call screen, the keypad and the connection bars.
class TestCallScreens : public QObject
{
    Q_OBJECT

    test::CallScreensFixture m_fx;

    // Works for any widget constructed from a container and a parent. makeContainer() must have
    // run, and a test mounts once, since the window takes a single layout. The window owns the
    // returned widget.
    template<typename View>
    View *mount()
    {
        auto *layout = new QVBoxLayout(m_fx.window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new View(m_fx.container.get(), m_fx.window.get());
        layout->addWidget(view);
        m_fx.window->show();
        return view;
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    // English set by one test does not reach the next, because every row starts in Spanish again.
    void init() { AppLocalizations::setLocale(QLocale(QStringLiteral("es"))); }
    void cleanup() { m_fx.stop(); }

    // --- Incoming-call overlay ---

    void overlayOnlyForARingingInboundCall_data()
    {
        QTest::addColumn<CallDirection>("direction");
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("shown");
        // Direction and state must both fit: an outbound call in the incoming state stays hidden,
        // and so does an inbound one that is no longer ringing.
        QTest::newRow("inbound ringing") << CallDirection::inbound << CallState::incoming << true;
        QTest::newRow("inbound early") << CallDirection::inbound << CallState::early << false;
        QTest::newRow("inbound confirmed") << CallDirection::inbound << CallState::confirmed << false;
        QTest::newRow("outbound incoming") << CallDirection::outbound << CallState::incoming << false;
        QTest::newRow("outbound calling") << CallDirection::outbound << CallState::outgoing << false;
    }
    void overlayOnlyForARingingInboundCall()
    {
        QFETCH(CallDirection, direction);
        QFETCH(CallState, state);
        QFETCH(bool, shown);
        m_fx.makeContainer();
        auto *overlay = mount<IncomingCallOverlay>();
        // The window is already shown at this point, so the overlay has to keep itself hidden
        // until a call rings.
        QVERIFY(!overlay->isVisible());
        m_fx.publish({test::callLine("L1", state, "Carla Méndez", "+525598765432", direction)});
        QTRY_COMPARE(overlay->isVisible(), shown);
        if (shown) {
            QCOMPARE(overlay->initialsLabel()->text(), QStringLiteral("CM"));
            QCOMPARE(overlay->nameLabel()->text(), QStringLiteral("Carla Méndez"));
            QCOMPARE(overlay->numberLabel()->text(), QStringLiteral("+525598765432"));
        }
    }

    void overlayAnswersAndRejectsThroughTheController_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("operation");
        QTest::newRow("accept") << true << "answer L1";
        QTest::newRow("reject") << false << "hangup L1";
    }
    void overlayAnswersAndRejectsThroughTheController()
    {
        QFETCH(bool, accept);
        QFETCH(QString, operation);
        // Switched away from the Spanish of init(); otherwise the Spanish button texts below would
        // prove nothing.
        AppLocalizations::setLocale(QLocale(QStringLiteral("en")));
        m_fx.makeContainer();
        auto *overlay = mount<IncomingCallOverlay>();
        m_fx.publish({test::callLine("L1", CallState::incoming, "", "201", CallDirection::inbound)});
        QTRY_VERIFY(overlay->isVisible());
        // Spanish whatever the interface language.
        QCOMPARE(overlay->acceptButton()->text(), QStringLiteral("Aceptar"));
        QCOMPARE(overlay->rejectButton()->text(), QStringLiteral("Rechazar"));
        // An empty name gives the question mark; the number 201 is not used in its place.
        QCOMPARE(overlay->initialsLabel()->text(), QStringLiteral("?"));
        QTest::mouseClick(accept ? overlay->acceptButton() : overlay->rejectButton(), Qt::LeftButton);
        // Rejecting has no operation of its own: it reaches the engine as a hang-up.
        QTRY_COMPARE(m_fx.engine->operations, QStringList {operation});
        // Both rows go on with a confirmed call, since the point is only that the overlay leaves
        // once the line stops ringing.
        m_fx.publish({test::callLine("L1", CallState::confirmed, "", "201", CallDirection::inbound)});
        QTRY_VERIFY(!overlay->isVisible());
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // Extra spaces count for nothing, the letters become capitals and only the first two words
        // are used: "ana" and "maría" give AM, and "lópez" is dropped.
        QTest::newRow("three words with extra spaces") << "  ana   maría  lópez "
                                                       << "AM";
        QTest::newRow("one word") << "soporte"
                                  << "S";
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("blank") << "   "
                               << "?";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(IncomingCallOverlay::badgeInitials(name), initials);
    }

    // --- Registration pill ---

    void registrationPill_data()
    {
        QTest::addColumn<int>("state"); // -1: nothing reported yet
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        // The expected colours are read from the palette type and not written out, so a changed
        // shade does not break the rows.
        const CallStateColors colours;
        // Before any report the pill already looks unregistered, with the same offline colour as
        // the explicit unregistered state.
        QTest::newRow("not started") << -1 << "es"
                                     << "Sin registrar" << colours.offline;
        QTest::newRow("registered") << int(RegistrationState::registered) << "es"
                                    << "En línea" << colours.available;
        QTest::newRow("registering") << int(RegistrationState::registering) << "es"
                                     << "Conectando…" << colours.paused;
        QTest::newRow("failed") << int(RegistrationState::failed) << "es"
                                << "SIP caído" << colours.busy;
        QTest::newRow("unregistered, English") << int(RegistrationState::unregistered) << "en"
                                               << "Not registered" << colours.offline;
        QTest::newRow("failed, English") << int(RegistrationState::failed) << "en"
                                         << "SIP down" << colours.busy;
    }
    void registrationPill()
    {
        QFETCH(int, state);
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        AppLocalizations::setLocale(QLocale(language));
        m_fx.makeContainer();
        auto *pill = mount<RegistrationIndicator>();
        // For -1 no signal is sent, so the pill is checked as it starts.
        if (state >= 0) {
            Q_EMIT m_fx.engine->registrationStateChanged(RegistrationState(state));
        }
        QTRY_COMPARE(pill->label(), label);
        QCOMPARE(pill->dotColour(), colour);
        // The tooltip is a prefix in the interface language followed by the label, as in "Registro
        // SIP: En línea".
        QCOMPARE(pill->toolTip(),
            (language == u"es" ? QStringLiteral("Registro SIP: ") : QStringLiteral("SIP registration: ")) + label);
    }

    // --- Compact call screen ---

    void compactStatusLabel_data()
    {
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("status");
        QTest::newRow("talking") << CallState::confirmed << false << false << "EN LLAMADA";
        // This screen has one status text where the bar has several badges, so the rows fix a
        // ranking: hold comes before mute, mute before recording, and a plain call last.
        QTest::newRow("held and muted") << CallState::held << true << false << "EN ESPERA";
        QTest::newRow("muted and recording") << CallState::confirmed << true << true << "SILENCIADO";
        QTest::newRow("recording") << CallState::confirmed << false << true << "GRABANDO";
    }
    void compactStatusLabel()
    {
        QFETCH(CallState, state);
        QFETCH(bool, muted);
        QFETCH(bool, recording);
        QFETCH(QString, status);
        m_fx.makeContainer();
        auto *screen = mount<CompactCallScreen>();
        ActiveCall call = test::callLine("L1", state);
        call.muted = muted;
        call.recording = recording;
        m_fx.publish({call});
        QTRY_VERIFY(screen->isVisible());
        QTRY_COMPARE(screen->statusLabel()->text(), status);
        // The controls do not share that ranking: a call both held and muted reads "EN ESPERA",
        // yet both controls are active.
        QCOMPARE(screen->control(CompactControl::mute)->isActive(), muted);
        QCOMPARE(screen->control(CompactControl::hold)->isActive(), state == CallState::held);
    }

    void compactScreenLeavesRingingToTheOverlay()
    {
        m_fx.makeContainer();
        auto *screen = mount<CompactCallScreen>();
        m_fx.publish({test::callLine("L1", CallState::incoming, "Ana", "201", CallDirection::inbound)});
        // Nothing visible is expected to change, so there is nothing to wait for; the events are
        // run once to let the line arrive.
        QCoreApplication::processEvents();
        QVERIFY(!screen->wantsToShow());
        m_fx.publish({test::callLine("L1", CallState::confirmed, "Ana", "201", CallDirection::inbound)});
        QTRY_VERIFY(screen->isVisible());
        // Takes the screen away at once although the call goes on, so no wait is needed.
        screen->setAllowed(false);
        QVERIFY(!screen->isVisible());
    }

    void compactTwoLinesHangUpBoth()
    {
        AppLocalizations::setLocale(QLocale(QStringLiteral("en")));
        m_fx.makeContainer();
        auto *screen = mount<CompactCallScreen>();
        m_fx.publish({test::callLine("L1", CallState::held), test::callLine("L2", CallState::confirmed)});
        // With two lines the count is shown. Its text is Spanish too, although the interface is
        // English here.
        QTRY_VERIFY(screen->linesLabel()->isVisible());
        QCOMPARE(screen->linesLabel()->text(), QStringLiteral("2 líneas en conferencia"));
        // Spanish labels but for the live assistant.
        QCOMPARE(screen->control(CompactControl::mute)->label(), QStringLiteral("Silenciar"));
        QCOMPARE(screen->control(CompactControl::liveAi)->label(), QStringLiteral("Live AI"));
        QTest::mouseClick(screen->hangupButton(), Qt::LeftButton);
        // A single click ends both lines in list order, the held one included.
        QTRY_COMPARE(m_fx.engine->operations, (QStringList {"hangup L1", "hangup L2"}));
    }

    void compactRecordFailureIsQuiet()
    {
        m_fx.makeContainer();
        auto *screen = mount<CompactCallScreen>();
        m_fx.publish({test::callLine("L1", CallState::confirmed)});
        QTRY_VERIFY(screen->isVisible());
        // No extension: the toggle fails, and this screen shows nothing.
        QTest::mouseClick(screen->control(CompactControl::record), Qt::LeftButton);
        // Gives the failed toggle a chance to show something before the test checks that it did
        // not.
        QCoreApplication::processEvents();
        QCOMPARE(screen->control(CompactControl::record)->label(), QStringLiteral("Grabar"));
        QVERIFY(m_fx.message().isEmpty());
    }

    void compactTransferCarriesOutTheChoice_data()
    {
        QTest::addColumn<bool>("attended");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QStringList>("dialled");
        // The engine sees the same steps as with the bar's transfer: hold and dial for attended,
        // one transfer operation for blind.
        QTest::newRow("attended") << true << QStringList {"hold L1 on"} << QStringList {"3005"};
        QTest::newRow("blind") << false << QStringList {"transfer L1 3005"} << QStringList {};
    }
    void compactTransferCarriesOutTheChoice()
    {
        QFETCH(bool, attended);
        QFETCH(QStringList, operations);
        QFETCH(QStringList, dialled);
        m_fx.makeContainer();
        auto *screen = mount<CompactCallScreen>();
        m_fx.publish({test::callLine("L1", CallState::confirmed)});
        QTRY_VERIFY(screen->isVisible());
        QTest::mouseClick(screen->control(CompactControl::transfer), Qt::LeftButton);
        QTRY_VERIFY(m_fx.openView<TransferSheet>());
        TransferSheet *sheet = m_fx.openView<TransferSheet>();
        if (attended) {
            QTest::mouseClick(sheet->attendedButton(), Qt::LeftButton);
        }
        QTest::keyClicks(sheet->searchField(), QStringLiteral("3005"));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTRY_COMPARE(m_fx.engine->operations, operations);
        QCOMPARE(m_fx.engine->dialled, dialled);
        // The bar announces an attended consultation with a message; this screen gives none for
        // either choice.
        QVERIFY(m_fx.message().isEmpty());
        if (!attended) {
            // Taken by the far end: the screen says where the call is going until the outcome.
            m_fx.publish({test::callLine("L1", CallState::transferring)});
            // The published line was not given 3005, so the text takes it from the transfer chosen
            // above.
            QTRY_COMPARE(screen->statusLabel()->text(), QStringLiteral("Transfiriendo a 3005…"));
            // After a failure the line is published as confirmed again, and the status has to drop
            // the target and read as an ordinary call.
            emit m_fx.engine->transferEnded(QStringLiteral("L1"), TransferOutcome::failed);
            m_fx.publish({test::callLine("L1", CallState::confirmed)});
            QTRY_COMPARE(screen->statusLabel()->text(), QStringLiteral("EN LLAMADA"));
        }
    }

    // --- Keypad ---

    void keypadSendsEachKeyAtOnce()
    {
        m_fx.makeContainer();
        auto *screen = mount<CompactCallScreen>();
        m_fx.publish({test::callLine("L1", CallState::confirmed)});
        QTRY_VERIFY(screen->isVisible());
        QTest::mouseClick(screen->control(CompactControl::keypad), Qt::LeftButton);
        QTRY_VERIFY(DtmfPad::openIn(m_fx.window.get()));
        DtmfPad *pad = DtmfPad::openIn(m_fx.window.get());
        QTest::mouseClick(pad->key(u'1'), Qt::LeftButton);
        QTest::mouseClick(pad->key(u'#'), Qt::LeftButton);
        // The typed line is compared at once because it grows with the click itself, while the
        // tones may reach the engine later.
        QCOMPARE(pad->typedLabel()->text(), QStringLiteral("1#"));
        // One operation per key and in the order typed, not one for the whole string.
        QTRY_COMPARE(m_fx.engine->operations, (QStringList {"dtmf L1 1", "dtmf L1 #"}));
        QTest::mouseClick(pad->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!DtmfPad::openIn(m_fx.window.get()));

        // A new opening starts with an empty line; without a call nothing is sent, the line still grows.
        m_fx.publish({});
        // Started without waiting, as the task lasts as long as the pad is open. Container and
        // window are passed as parameters, which the coroutine copies into its own frame.
        [](kit::ProviderContainer *c, QWidget *w) -> QCoro::Task<> { co_await DtmfPad::show(c, w); }(
                                                      m_fx.container.get(), m_fx.window.get());
        // A QCoro task runs at once up to its first suspension, so the pad can be looked up
        // without a wait.
        pad = DtmfPad::openIn(m_fx.window.get());
        QVERIFY(pad);
        QVERIFY(pad->typed().isEmpty());
        QTest::mouseClick(pad->key(u'9'), Qt::LeftButton);
        QCOMPARE(pad->typed(), QStringLiteral("9"));
        QCoreApplication::processEvents();
        // Still the two tones of the first opening: the 9 was typed without a call and added none.
        QCOMPARE(m_fx.engine->operations.size(), 2);
    }

    // --- Connection bars ---

    void barsByLatency_data()
    {
        QTest::addColumn<int>("latency"); // -2: nothing measured yet
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("tooltip");
        // No measurement and a failed one both light no bars; only the tooltip tells them apart.
        QTest::newRow("none yet") << -2 << 0 << "Calidad de conexión";
        QTest::newRow("failed") << -1 << 0 << "Calidad de conexión · Sin conexión";
        QTest::newRow("0 ms") << 0 << 4 << "Calidad de conexión · 0 ms";
        // The pairs around 120, 300 and 600 fix the limits: each limit belongs to the slower
        // group, so 119 ms lights four bars and 120 ms three.
        QTest::newRow("119 ms") << 119 << 4 << "Calidad de conexión · 119 ms";
        QTest::newRow("120 ms") << 120 << 3 << "Calidad de conexión · 120 ms";
        QTest::newRow("299 ms") << 299 << 3 << "Calidad de conexión · 299 ms";
        QTest::newRow("300 ms") << 300 << 2 << "Calidad de conexión · 300 ms";
        QTest::newRow("599 ms") << 599 << 2 << "Calidad de conexión · 599 ms";
        QTest::newRow("600 ms") << 600 << 1 << "Calidad de conexión · 600 ms";
    }
    void barsByLatency()
    {
        QFETCH(int, latency);
        QFETCH(int, bars);
        QFETCH(QString, tooltip);
        // The column holds plain ints, so -2 stands in for the empty optional, while -1 is passed
        // on as a real value meaning failure.
        const std::optional<int> value = latency == -2 ? std::nullopt : std::optional<int>(latency);
        QCOMPARE(ConnectionQualityBars::litBars(value), bars);
        QCOMPARE(ConnectionQualityBars::tooltipFor(value), tooltip);
    }

    void probeAsksWithoutCredentials()
    {
        QVERIFY(m_fx.startStandIn());
        // The answer is a refusal on purpose: the probe measures the time to any reply, so it
        // needs no sign-in and must not send one.
        m_fx.standIn->on("GET", "/api/v1/contact-center/agents/status-counts").status(401).json(QJsonObject {});
        m_fx.makeContainer();
        auto *bars = mount<ConnectionQualityBars>();
        QTRY_VERIFY(bars->latency().has_value());
        QVERIFY(*bars->latency() >= 0); // an error status is an answer
        const auto probes = m_fx.standIn->requestsTo(QStringLiteral("/api/v1/contact-center/agents/status-counts"));
        // One reading takes exactly one request.
        QCOMPARE(probes.size(), 1);
        QVERIFY(probes.first().header("Authorization").isEmpty());
        QVERIFY(bars->toolTip().endsWith(QStringLiteral(" ms")));

        // Nothing shows the bars any more: the probing stops.
        delete bars;
        // The provider leaves the container once its last user is gone. That may happen after the
        // deletion, hence the wait.
        QTRY_VERIFY(!m_fx.container->contains(connectionLatencyProvider));
    }

    void probeFailureIsMinusOne()
    {
        // A port that accepts nothing: the connection is refused.
        QTcpServer closed;
        // Without a port argument the system picks a free one. Closing the server right after
        // leaves a number on which nothing listens.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // Works on a copy so that only the base address changes, and overrides it before the probe
        // client is made.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port);
        AppEnv::overrideSettings(settings);
        const auto outcome = testsupport::waitForTask(probeConnectionLatency(makeConnectionProbeClient()));
        // The first check tells that the task finished with a value. A refused connection is
        // reported as -1, which the bars show as "Sin conexión", and not as a missing result.
        QVERIFY(outcome.value);
        QCOMPARE(*outcome.value, -1);
    }
};

QTEST_MAIN(TestCallScreens)
#include "tst_call_screens.moc"
