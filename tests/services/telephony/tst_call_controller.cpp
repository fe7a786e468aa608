#include <QTest>

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "data/providers/call_providers.h"
#include "data/providers/current_extension_providers.h"
#include "domain/entities/contact.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonObject>
#include <QLibrary>
#include <QTemporaryDir>

using namespace tervanis;
using tervanis::testsupport::FakeTelephonyEngine;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {

// Sets just the id, state and number; the rest keeps its defaults, so recording starts as
// ActiveCall defines it. The number defaults to 201 because a line without one behaves differently
// when it ends: it leaves no wrap-up. Tests of that case pass an empty number.
ActiveCall line(const QString &id, CallState state, const QString &number = QStringLiteral("201"))
{
    ActiveCall call;
    call.id = id;
    call.state = state;
    call.remoteNumber = number;
    return call;
}

// Gives a task without a result a value to return, since run() waits on a Task<bool>. An exception
// from the inner task leaves through co_await and ends up in the outcome's error. The task is
// taken by value so that it lives in this coroutine's frame until it has finished.
QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Reads the whole log afresh at each call, so a check sees what was written up to that moment. A
// log that cannot be opened reads as empty text: a check that a message is present then fails,
// while a check that one is absent passes.
QString logText()
{
    QFile log(CrashReporter::pathToLog());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

class TestCallController : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // The same object is handed to the container as its engine, so what a test publishes here is
    // what the controller receives, and what the controller asks for can be read back here.
    std::shared_ptr<FakeTelephonyEngine> m_engine;
    std::unique_ptr<kit::ProviderContainer> m_container;

    // The reference belongs to the present container. It is fetched again at each use because
    // useNativeEngine() and some tests replace the container, after which an older reference must
    // not be used.
    CallController &controller() { return m_container->notifier(callControllerProvider); }
    std::optional<ActiveCall> current() { return m_container->read(callControllerProvider); }

    // Waits for the operation to finish and returns its outcome instead of throwing. Tests read
    // error for plain success or failure, and errorAs() when the kind or message matters.
    testsupport::TaskOutcome<bool> run(QCoro::Task<> task) { return waitForTask(completed(std::move(task))); }

    // The native engine over the stand-in library, whose journal lists what the engine asked of it.
    QLibrary m_fake;
    // Both pointers stay null until useNativeEngine() has succeeded, so the journal can be read or
    // cleared only after that call.
    const char *(*m_journal)() = nullptr;
    void (*m_clearJournal)() = nullptr;
    std::shared_ptr<PjsipTelephonyEngine> m_native;

    // Replaces the fake engine for the rest of the test. It must come before controller(), as the
    // container from init() is disposed here. If the library or one of its two journal functions
    // is missing it returns false with that container still in place, and the caller's QVERIFY
    // ends the test.
    bool useNativeEngine()
    {
        m_fake.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/lib/libfake_pjsip_wrapper.so"));
        if (!m_fake.load()) {
            qWarning() << m_fake.errorString();
            return false;
        }
        // resolve() returns a generic function pointer, so each one is cast back to the signature
        // it is called with. A symbol that is not found gives null, checked below before either is
        // used.
        m_journal = reinterpret_cast<const char *(*)()>(m_fake.resolve("fake_pjw_journal"));
        m_clearJournal = reinterpret_cast<void (*)()>(m_fake.resolve("fake_pjw_clear_journal"));
        if (!m_journal || !m_clearJournal) {
            return false;
        }
        // The engine gets the very file that m_fake loaded, so the calls it makes appear in the
        // journal resolved above.
        m_native = std::make_shared<PjsipTelephonyEngine>(m_fake.fileName());
        // The controller built on the fake engine goes before its successor is made, so two
        // controllers are never at work in one test.
        m_container->dispose();
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_native))});
        return true;
    }
    void nativeEvent(const QStringList &fields) { m_native->handleNativeEvent(fields.join(QChar(0x1f))); }

private slots:
    // Runs before each test. HOME and APPDATA are moved to a new temporary directory before the
    // reporter, engine and container are set up, so that per-user files found through them belong
    // to this test alone.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_home->filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("HOME", m_home->path().toUtf8());
        CrashReporter::resetForTests();
        m_engine = std::make_shared<FakeTelephonyEngine>();
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine))});
        // Reading the state also builds the controller, on an engine that has published nothing
        // yet: no line means no current call.
        QVERIFY(!current());
    }
    // Takes things down in the reverse of the order they depend on each other: the container
    // first, while its engine still exists, then one turn of the loop, then the engines. The
    // settings are reset because recordingAgainstThePlatform() overrides them for the whole
    // process.
    void cleanup()
    {
        m_container->dispose();
        m_container.reset();
        // The streams the container dropped end on the loop's next turn; the last test gets no other.
        QTest::qWait(0);
        m_engine.reset();
        m_native.reset();
        AppEnv::resetSettings();
        CrashReporter::resetForTests();
    }

    // The rule is the last line in the list that is not held, or simply the last when all are
    // held. With A confirmed and B held, A wins although B comes later; with both held, B wins. A
    // ringing line counts as not held.
    void currentLineIsTheLastNotHeld_data()
    {
        QTest::addColumn<QList<ActiveCall>>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("held first, confirmed second")
            << QList<ActiveCall> {line("A", CallState::held), line("B", CallState::confirmed)} << "B";
        QTest::newRow("confirmed first, held second")
            << QList<ActiveCall> {line("A", CallState::confirmed), line("B", CallState::held)} << "A";
        QTest::newRow("both held") << QList<ActiveCall> {line("A", CallState::held), line("B", CallState::held)} << "B";
        QTest::newRow("one ringing") << QList<ActiveCall> {line("A", CallState::incoming)} << "A";
    }
    void currentLineIsTheLastNotHeld()
    {
        QFETCH(QList<ActiveCall>, lines);
        QFETCH(QString, expected);
        controller();
        m_engine->publish(lines);
        // Checked before the next line dereferences the optional, which would be undefined
        // behaviour when no line is current.
        QVERIFY(current());
        QCOMPARE(current()->id, expected);
    }

    // Wrap-up is asked on the step from some line to none, with the number of the line that went.
    // An empty list after an empty list is not such a step, either at the start or once the
    // request has been cleared.
    void lastLineEndingAsksForWrapUpOnce()
    {
        controller();
        m_engine->publish({});
        QVERIFY(!m_container->read(pendingWrapUpProvider)); // empty from the start: nothing to wrap up

        m_engine->publish({line("A", CallState::confirmed, "201")});
        m_engine->publish({});
        QCOMPARE(m_container->read(pendingWrapUpProvider), std::optional<QString>(QStringLiteral("201")));
        QVERIFY(!current());

        // Clears the request as its consumer would, so that a second one caused by the next empty
        // list would show.
        m_container->set(pendingWrapUpProvider, std::nullopt);
        m_engine->publish({});
        QVERIFY(!m_container->read(pendingWrapUpProvider));

        // A call with no number leaves nothing to wrap up.
        m_engine->publish({line("B", CallState::incoming, "")});
        m_engine->publish({});
        QVERIFY(!m_container->read(pendingWrapUpProvider));
    }

    // A line that goes (the last one or not) has the recent calls read again, once the platform has had a moment
    // to write its record; a line that only changes state does not.
    void anEndedLineReloadsTheRecentCalls()
    {
        // The counter is shared with the provider's lambda by a copied pointer, so each run of the
        // loader adds to the number the test reads.
        auto loads = std::make_shared<int>(0);
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine)),
            recentsProvider.overrideWith([loads](kit::Ref &) -> QCoro::Task<QList<RecentCallPtr>> {
                ++*loads;
                co_return QList<RecentCallPtr>();
            })});
        // Stands in for a screen showing the recent calls: the list is in use, so loads happen
        // without the test reading it. The first load comes from this listener, which is why one
        // reload makes the count 2 and the next makes it 3.
        const kit::Subscription shown = m_container->listen(recentsProvider, [](const auto &, const auto &) {});
        QTRY_COMPARE(*loads, 1);
        controller();
        // Reloads close together collapse into one, so what must not reload is given longer than that to show: a
        // reload that nothing announces can only be seen missing by waiting for it.
        const int longerThanAReload = int(recentsReloadDelay.count()) + 1500;
        // Lines that come up and change state: no reload.
        m_engine->publish({line("A", CallState::confirmed, "201"), line("B", CallState::incoming, "202")});
        m_engine->publish({line("A", CallState::held, "201"), line("B", CallState::confirmed, "202")});
        QTest::qWait(longerThanAReload);
        QCOMPARE(*loads, 1);
        // B ends: one reload.
        m_engine->publish({line("A", CallState::held, "201")});
        // The wait has to cover recentsReloadDelay as well as the load itself, so it is set longer
        // than the macro's default.
        QTRY_COMPARE_WITH_TIMEOUT(*loads, 2, 10000);
        // A changes state afterwards: still that one.
        m_engine->publish({line("A", CallState::confirmed, "201")});
        QTest::qWait(longerThanAReload);
        QCOMPARE(*loads, 2);
        // The last line ends: one more.
        m_engine->publish({});
        QTRY_COMPARE_WITH_TIMEOUT(*loads, 3, 10000);
    }

    // B is current because A is held. The fake records requests without changing its lines, so B
    // remains confirmed throughout: toggleHold asks for "hold B on", and swapLines later asks the
    // same again.
    void operationsReachTheCurrentLine()
    {
        controller();
        m_engine->publish({line("A", CallState::held), line("B", CallState::confirmed)});
        QVERIFY(!run(controller().accept()).error);
        QVERIFY(!run(controller().sendDtmf(QStringLiteral("5#"))).error);
        QVERIFY(!run(controller().transfer(QStringLiteral("300"))).error);
        QVERIFY(!run(controller().toggleHold()).error);
        QVERIFY(!run(controller().toggleMute()).error);
        QVERIFY(!run(controller().completeAttendedTransfer()).error);
        QVERIFY(!run(controller().swapLines()).error);
        QVERIFY(!run(controller().hangupAll()).error);
        QVERIFY(!run(controller().reject()).error);
        // Nine operations give eleven entries: swapLines holds the current line before it resumes
        // the other, and hangupAll ends both. completeAttendedTransfer names the held line first,
        // then the current one. The last "hangup B" is reject.
        QCOMPARE(m_engine->operations,
            (QStringList {"answer B", "dtmf B 5#", "transfer B 300", "hold B on", "mute B on", "attended A B",
                "hold B on", "hold A off", "hangup A", "hangup B", "hangup B"}));
    }

    // Without a line these operations end quietly rather than fail, so a late key press raises no
    // error. toggleRecording looks for a line before it looks for an extension: with a line but no
    // extension it fails instead, as recordingAgainstThePlatform() shows.
    void withoutALineNothingIsAsked()
    {
        controller();
        QVERIFY(!run(controller().accept()).error);
        QVERIFY(!run(controller().hangup()).error);
        QVERIFY(!run(controller().toggleHold()).error);
        QVERIFY(!run(controller().toggleMute()).error);
        QVERIFY(!run(controller().swapLines()).error);
        QVERIFY(!run(controller().completeAttendedTransfer()).error);
        QVERIFY(!run(controller().toggleRecording()).error);
        QVERIFY(m_engine->operations.isEmpty());
        QVERIFY(logText().contains(QStringLiteral("toggleHold ignorado: sin llamada activa")));
        QVERIFY(logText().contains(QStringLiteral("toggleMute ignorado: sin llamada activa")));
    }

    // The engine's refusal is written to the log and then still reaches the caller. The logged
    // held=true is the state that was asked for, not the one reached.
    void holdFailureIsRecordedAndPassedOn()
    {
        controller();
        m_engine->failHoldAndMute = true;
        m_engine->publish({line("A", CallState::confirmed)});
        QVERIFY(run(controller().toggleHold()).error);
        QVERIFY(logText().contains(QStringLiteral("toggleHold falló: fake engine: hold refused")));
        QVERIFY(logText().contains(QStringLiteral("toggleHold id=A held=true engine=FakeTelephonyEngine")));
    }

    // startConsult() asks for the hold first, but a refusal there is only logged and the second
    // party is dialled all the same, so the task ends without an error.
    void consultationHoldsFirstAndGoesOnWhenHoldFails()
    {
        controller();
        m_engine->publish({line("A", CallState::confirmed)});
        m_engine->failHoldAndMute = true;
        QVERIFY(!run(controller().startConsult(QStringLiteral("300"))).error);
        // The fake keeps operations and dials in separate lists, which do not show their order.
        // That order is checked on the native journal in aFailedConsultationResumesTheFirstLine().
        QCOMPARE(m_engine->operations, QStringList {"hold A on"});
        QCOMPARE(m_engine->dialled, QStringList {"300"});
        QVERIFY(logText().contains(QStringLiteral("hold de la línea original falló (consulta audible)")));
        // A consultation target is not remembered for redial.
        QVERIFY(!controller().lastDialledTarget());
    }

    // Redial with nothing dialled yet does nothing and is no error. For a contact the number is
    // preferred and the extension used when there is no number. The third entry, the second "208",
    // comes from redial().
    void dialAndRedial()
    {
        controller();
        QVERIFY(!run(controller().redial()).error);
        QVERIFY(m_engine->dialled.isEmpty());

        Contact withNumber;
        withNumber.extension = QStringLiteral("207");
        withNumber.number = QStringLiteral("+34 600 1");
        Contact extensionOnly;
        extensionOnly.extension = QStringLiteral("208");
        QVERIFY(!run(controller().dialContact(withNumber)).error);
        QVERIFY(!run(controller().dialContact(extensionOnly)).error);
        QVERIFY(!run(controller().redial()).error);
        QCOMPARE(m_engine->dialled, (QStringList {"+34 600 1", "208", "208"}));

        // A refused dial still becomes the redial target, and its failure reaches the caller unchanged.
        m_engine->dialFailure = QStringLiteral("not_registered");
        const auto outcome = run(controller().dialNumber(QStringLiteral("555")));
        QCOMPARE(outcome.errorAs<AppFailure>()->message(), std::optional<QString>(QStringLiteral("not_registered")));
        QCOMPARE(controller().lastDialledTarget(), std::optional<QString>(QStringLiteral("555")));
    }

    // The codes are the messages that dial failures carry. Each row fixes the sentence for one
    // code in one language.
    void dialErrorTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("engine not ready, English") << "en"
                                                   << "engine_not_ready"
                                                   << "The phone engine did not start. Close and reopen the app.";
        QTest::newRow("not registered, Spanish")
            << "es"
            << "not_registered"
            << "Tu extensión no está registrada en el PBX. Espera a que el indicador de conexión esté en verde e "
               "inténtalo de nuevo.";
        QTest::newRow("invalid number, English") << "en"
                                                 << "invalid_number"
                                                 << "That destination is not a dialable number.";
        QTest::newRow("rejected, Spanish")
            << "es"
            << "call_rejected"
            << "No se pudo crear la llamada. Revisa que tu extensión esté registrada (indicador de conexión).";
    }
    void dialErrorTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        const AppLocalizations strings = lookupAppLocalizations(QLocale(locale));
        // The language comes from the strings passed in, not from the application's current
        // locale, so the rows do not depend on the order in which tests run.
        QCOMPARE(dialErrorText(strings, std::make_exception_ptr(AppFailure(FailureKind::unknown, code))), expected);
    }
    // An exception that is not an AppFailure shows its own what() text. An AppFailure whose
    // message is not one of the known codes, like "x" here, gets a sentence naming its kind
    // instead.
    void otherErrorsShowTheirText()
    {
        const AppLocalizations strings = lookupAppLocalizations(QLocale(QStringLiteral("en")));
        QCOMPARE(dialErrorText(strings, std::make_exception_ptr(std::runtime_error("socket closed"))),
            QStringLiteral("socket closed"));
        const QString other
            = dialErrorText(strings, std::make_exception_ptr(AppFailure(FailureKind::network, QStringLiteral("x"))));
        QVERIFY(other.contains(QStringLiteral("network")));
    }

    // One held and one confirmed line would do for a conference, so it is the engine alone that
    // rules it out. merge() then ends without an error, asks nothing of the engine and does not
    // log a request.
    void conferenceNeedsTheNativeEngine()
    {
        controller();
        m_engine->publish({line("A", CallState::held), line("B", CallState::confirmed)});
        QVERIFY(!controller().canConference());
        QVERIFY(!run(controller().merge()).error);
        QCOMPARE(m_engine->operations, QStringList {});
        QVERIFY(!logText().contains(QStringLiteral("conferencia PEDIDA")));
    }

    void conferenceWaitsForBothAnswersThenMerges()
    {
        QVERIFY(useNativeEngine());
        controller();
        PjsipTelephonyEngine *native = m_native.get();
        const QChar us(0x1f);
        native->handleNativeEvent(QStringList {"2", "0", "5", "<sip:201@pbx>"}.join(us));
        QTRY_COMPARE(current()->id, QStringLiteral("0"));
        qputenv("FAKE_PJW_CALL_RC", "1"); // the library's id for the consultation call
        QVERIFY(!run(controller().startConsult(QStringLiteral("202"))).error);
        // run() has waited for the call to be placed, so the variable can go now. Left set, it
        // would give the same id to later calls in this process.
        qunsetenv("FAKE_PJW_CALL_RC");
        native->handleNativeEvent(QStringList {"2", "1", "1", "<sip:202@pbx>"}.join(us));
        QTRY_COMPARE(current()->id, QStringLiteral("1"));
        QVERIFY(controller().canConference());

        // Drops the hold and the call that startConsult() made, so what the journal holds from
        // here on comes from the merge.
        m_clearJournal();
        QVERIFY(!run(controller().merge()).error);
        QVERIFY(logText().contains(QStringLiteral("conferencia PEDIDA (líneas=0:held,1:outgoing)")));
        QVERIFY(logText().contains(QStringLiteral("conferencia en espera: aún no contestan ambas")));
        QVERIFY(!QString::fromUtf8(m_journal()).contains(QStringLiteral("merge")));

        // The consultation is answered: the held line is resumed, then both are merged.
        native->handleNativeEvent(QStringList {"2", "1", "5", "<sip:202@pbx>"}.join(us));
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(m_journal()).contains(QStringLiteral("merge(0,1)")), 20000);
        // One copy is used for the checks below, so the positions compared belong to the same
        // text.
        const QString calls = QString::fromUtf8(m_journal());
        // Needed before the order check: indexOf() gives -1 for a missing entry, which would also
        // count as being before the merge.
        QVERIFY(calls.indexOf(QStringLiteral("hold(0,0)")) >= 0);
        QVERIFY(calls.indexOf(QStringLiteral("hold(0,0)")) < calls.indexOf(QStringLiteral("merge(0,1)")));
        QCOMPARE(calls.count(QStringLiteral("merge(")), 1);
        QVERIFY(logText().contains(QStringLiteral("APLICANDO conferencia (ambas contestadas)")));
        QVERIFY(m_container->read(conferenceActiveProvider));
        native->handleNativeEvent(QStringList {"2", "1", "6", "<sip:202@pbx>"}.join(us));
        QVERIFY(!m_container->read(conferenceActiveProvider));
    }

    // Answering a second line first holds the answered one: the two parties never hear each other.
    // A transfer the far end took is followed until its outcome under the name the user chose: under way while
    // the line is transferring, then how it ended. A transferred call ends as any call does (its wrap-up is
    // asked); a failed or unreported one is the call it was, held again when it was held.
    void transferIsFollowedUntilItsOutcome_data()
    {
        QTest::addColumn<bool>("attended");
        QTest::addColumn<QString>("outcomeCode"); // as the native library reports it
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("said");
        // Among these texts only the blind success names the target, so this row shows that the
        // chosen name lasts until the outcome.
        QTest::newRow("blind, transferred")
            << false << "2" << int(TransferOutcome::transferred) << "Llamada transferida a Supervisor";
        QTest::newRow("blind, failed") << false << "3" << int(TransferOutcome::failed)
                                       << "La transferencia no se hizo: la llamada sigue contigo.";
        QTest::newRow("blind, unreported") << false << "4" << int(TransferOutcome::unreported)
                                           << "El otro extremo no informó el resultado de la transferencia.";
        QTest::newRow("attended, transferred")
            << true << "2" << int(TransferOutcome::transferred) << "Transferencia atendida completada";
        QTest::newRow("attended, failed")
            << true << "3" << int(TransferOutcome::failed) << "La transferencia no se hizo: la llamada sigue contigo.";
    }
    void transferIsFollowedUntilItsOutcome()
    {
        QFETCH(bool, attended);
        QFETCH(QString, outcomeCode);
        QFETCH(int, outcome);
        QFETCH(QString, said);
        // Set before any text is made, since transferProgressText() is given the application's
        // current strings here.
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        QVERIFY(useNativeEngine());
        controller();
        nativeEvent({"3", "0", "0", "\"Cliente\" <sip:2001@pbx>"});
        // Confirmed with an empty address: the number 2001 from the incoming event has to be kept,
        // as the blind transfer's wrap-up expects it at the end.
        nativeEvent({"2", "0", "5", ""});
        if (attended) {
            QVERIFY(!run(controller().toggleHold()).error);
            nativeEvent({"2", "1", "5", "\"Supervisor\" <sip:1002@pbx>"});
            QCOMPARE(current()->id, QStringLiteral("1"));
            QVERIFY(!run(controller().completeAttendedTransfer()).error);
        } else {
            QVERIFY(!run(controller().transfer(QStringLiteral("1002"), QStringLiteral("Supervisor"))).error);
        }
        QVERIFY(!m_container->read(transferProgressProvider)); // taken, but not yet reported under way

        nativeEvent({"6", "0", "1", ""});
        const TransferProgress underWay {QStringLiteral("0"), QStringLiteral("Supervisor"), attended, std::nullopt};
        QCOMPARE(m_container->read(transferProgressProvider), std::optional(underWay));
        QCOMPARE(
            transferProgressText(AppLocalizations::current(), underWay), QStringLiteral("Transfiriendo a Supervisor…"));
        // The blind transfer's line stays the current one, and is an active call (the machine stays awake).
        QCOMPARE(current()->id, attended ? QStringLiteral("1") : QStringLiteral("0"));
        if (!attended) {
            QCOMPARE(current()->state, CallState::transferring);
        }

        nativeEvent({"6", "0", outcomeCode, ""});
        const bool transferred = TransferOutcome(outcome) == TransferOutcome::transferred;
        if (transferred) {
            nativeEvent({"2", "0", "6", ""});
            if (attended) {
                nativeEvent({"2", "1", "6", ""});
            }
        }
        // Read after the lines have gone: a known outcome outlasts its call, so that it can still
        // be shown.
        const std::optional<TransferProgress> ended = m_container->read(transferProgressProvider);
        QVERIFY(ended);
        QCOMPARE(*ended,
            (TransferProgress {QStringLiteral("0"), QStringLiteral("Supervisor"), attended, TransferOutcome(outcome)}));
        QCOMPARE(transferProgressText(AppLocalizations::current(), *ended), said);
        if (transferred) {
            QVERIFY(!current());
            QCOMPARE(m_container->read(pendingWrapUpProvider),
                std::optional<QString>(attended ? QStringLiteral("1002") : QStringLiteral("2001")));
        } else {
            QCOMPARE(controller().lines().at(0).state, attended ? CallState::held : CallState::confirmed);
            QVERIFY(!m_container->read(pendingWrapUpProvider));
        }
    }

    // A transfer the far end refused was never under way; one whose call the user hung up is simply gone.
    void refusedOrHungUpTransfersLeaveNothingShown()
    {
        QVERIFY(useNativeEngine());
        controller();
        nativeEvent({"3", "0", "0", "\"Cliente\" <sip:2001@pbx>"});
        nativeEvent({"2", "0", "5", ""});
        // Makes the library refuse the transfer at once. No progress may appear then, and the line
        // must still be confirmed rather than transferring.
        qputenv("FAKE_PJW_OP_RC", "-2");
        const auto refused = run(controller().transfer(QStringLiteral("1002")));
        qunsetenv("FAKE_PJW_OP_RC");
        QVERIFY(refused.error);
        QVERIFY(!m_container->read(transferProgressProvider));
        QCOMPARE(current()->state, CallState::confirmed);

        QVERIFY(!run(controller().transfer(QStringLiteral("1002"))).error);
        nativeEvent({"6", "0", "1", ""});
        QCOMPARE(m_container->read(transferProgressProvider)->label, QStringLiteral("1002")); // the target, unnamed
        // The line ends while its transfer is under way and without an outcome event, as when the
        // user hangs up. Progress is then cleared, unlike after a reported outcome, where it
        // stays.
        nativeEvent({"2", "0", "6", ""});
        QVERIFY(!m_container->read(transferProgressProvider));
        QVERIFY(!current());
    }

    void answeringHoldsTheOtherLinesFirst_data()
    {
        QTest::addColumn<bool>("transferring");
        QTest::addColumn<QByteArray>("holdRc");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("failure");
        QTest::newRow("hold taken") << false << QByteArray("0") << "hold(0,1)\nanswer(1)\n" << QString();
        QTest::newRow("hold refused: not answered") << false << QByteArray("5") << "hold(0,1)\n"
                                                    << "hold_refused";
        // The far end may still be ringing the transfer's target: the customer must not hear the new call.
        QTest::newRow("line being transferred") << true << QByteArray("0") << "hold(0,1)\nanswer(1)\n" << QString();
    }
    void answeringHoldsTheOtherLinesFirst()
    {
        QFETCH(bool, transferring);
        QFETCH(QByteArray, holdRc);
        QFETCH(QString, journal);
        QFETCH(QString, failure);
        QVERIFY(useNativeEngine());
        controller();
        nativeEvent({"2", "0", "5", "<sip:201@pbx>"});
        if (transferring) {
            nativeEvent({"6", "0", "1", "<sip:201@pbx>"});
            QTRY_COMPARE(current()->state, CallState::transferring);
        }
        nativeEvent({"3", "1", "0", "<sip:202@pbx>"});
        QTRY_COMPARE(current()->id, QStringLiteral("1"));
        m_clearJournal();
        qputenv("FAKE_PJW_HOLD_RC", holdRc);
        const auto outcome = run(controller().accept());
        qunsetenv("FAKE_PJW_HOLD_RC");
        QCOMPARE(QString::fromUtf8(m_journal()), journal);
        // An empty text stands for no failure, so rows that succeed and the one that fails share a
        // single comparison.
        const std::optional<AppFailure> error = outcome.errorAs<AppFailure>();
        QCOMPARE(error ? error->message().value_or(QString()) : QString(), failure);
    }

    // A consultation that cannot be placed, or that the far end refuses, gives the first party back.
    void aFailedConsultationResumesTheFirstLine()
    {
        QVERIFY(useNativeEngine());
        controller();
        nativeEvent({"2", "0", "5", "<sip:201@pbx>"});
        QTRY_COMPARE(current()->id, QStringLiteral("0"));
        m_clearJournal();
        // A queue's name is not dialable.
        const auto outcome = run(controller().startConsult(QStringLiteral("Ventas")));
        QCOMPARE(outcome.errorAs<AppFailure>()->message(), std::optional(QStringLiteral("invalid_number")));
        QCOMPARE(QString::fromUtf8(m_journal()), QStringLiteral("hold(0,1)\nhold(0,0)\n"));
        QCOMPARE(current()->state, CallState::confirmed);

        // Placed, then refused busy: the refusal is kept for the screens and the first line resumed.
        m_clearJournal();
        qputenv("FAKE_PJW_CALL_RC", "1");
        QVERIFY(!run(controller().startConsult(QStringLiteral("202"))).error);
        qunsetenv("FAKE_PJW_CALL_RC");
        QTRY_COMPARE(current()->id, QStringLiteral("1"));
        nativeEvent({"5", "1", "486", "<sip:202@pbx>"});
        nativeEvent({"2", "1", "6", "<sip:202@pbx>"});
        QTRY_COMPARE(QString::fromUtf8(m_journal()), QStringLiteral("hold(0,1)\ncall(202)\nhold(0,0)\n"));
        QTRY_COMPARE(current()->state, CallState::confirmed);
        QCOMPARE(m_container->read(callRefusalProvider), std::optional(CallRefusal {QStringLiteral("202"), 486}));
    }

    // Statuses 480 and 408 share one sentence. A status without a sentence of its own falls back
    // to a general one that includes the number, as 503 does.
    void refusalTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("busy") << 486 << "El destino está ocupado.";
        QTest::newRow("declined") << 603 << "El destino rechazó la llamada.";
        QTest::newRow("not found") << 404 << "Ese destino no es un número marcable.";
        QTest::newRow("no answer") << 480 << "El destino no contestó.";
        QTest::newRow("timed out") << 408 << "El destino no contestó.";
        QTest::newRow("other") << 503 << "El destino no aceptó la llamada (SIP 503).";
    }
    void refusalTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        QCOMPARE(callRefusalText(AppLocalizations::current(), status), text);
    }

    void recordingAgainstThePlatform()
    {
        PlatformStandIn standIn;
        QVERIFY2(standIn.start(), qPrintable(standIn.errorString()));
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        AppEnv::overrideSettings(settings);
        m_container->dispose();
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::shared_ptr<TelephonyEngine>(m_engine))});
        controller();
        m_engine->publish({line("A", CallState::confirmed)});

        // No extension: refused before any request, the line unchanged.
        auto outcome = run(controller().toggleRecording());
        QCOMPARE(outcome.errorAs<AppFailure>()->kind(), FailureKind::extensionInactive);
        QCOMPARE(outcome.errorAs<AppFailure>()->message(),
            std::optional<QString>(QStringLiteral("Sin extensión SIP para grabar.")));
        QVERIFY(!current()->recording);
        QCOMPARE(standIn.requestCount(), 0);

        m_container->set(currentExtensionProvider, std::optional<QString>(QStringLiteral("1050")));
        standIn.on("POST", "/api/v1/pbx/ami/record-by-extension").json(QJsonObject {{"ok", true}});
        QVERIFY(!run(controller().toggleRecording()).error);
        QVERIFY(current()->recording);
        QCOMPARE(standIn.lastRequest().json().toObject(), (QJsonObject {{"extension", "1050"}}));

        // The engine's next list keeps the flag on the same line; another line current clears it.
        m_engine->publish({line("A", CallState::confirmed)});
        QVERIFY(current()->recording);
        m_engine->publish({line("A", CallState::held), line("B", CallState::confirmed)});
        QVERIFY(!current()->recording);
        // A is current again, but the flag was dropped when B took over and does not come back
        // with it.
        m_engine->publish({line("A", CallState::confirmed), line("B", CallState::held)});
        QVERIFY(!current()->recording);

        // A failed request puts the flag back.
        standIn.on("POST", "/api/v1/pbx/ami/record-by-extension").status(500).json(QJsonObject {});
        // The flag is off at this point, so the toggle asks to start. The 500 reaches the caller
        // as an AppFailure and the flag ends up off again.
        outcome = run(controller().toggleRecording());
        QVERIFY(outcome.errorAs<AppFailure>());
        QVERIFY(!current()->recording);

        // Replaces the 500 reply set for this path above. Of the two toggles that follow, the
        // first starts the recording and the second, finding the flag on, goes to the stop path.
        standIn.on("POST", "/api/v1/pbx/ami/record-by-extension").json(QJsonObject {{"ok", true}});
        standIn.on("POST", "/api/v1/pbx/ami/stop-recording-by-extension").json(QJsonObject {{"ok", true}});
        QVERIFY(!run(controller().toggleRecording()).error);
        QVERIFY(!run(controller().toggleRecording()).error);
        QVERIFY(!current()->recording);
        QCOMPARE(standIn.lastRequest().path, QStringLiteral("/api/v1/pbx/ami/stop-recording-by-extension"));
    }

    // Both providers are listened to before anything is sent, and the lines are still loading
    // until the engine first publishes. Values are awaited rather than read at once because they
    // may arrive on a later turn of the loop.
    void linesAndRegistrationStreams()
    {
        m_container->listen(callLinesProvider, [](const auto &, const auto &) {});
        m_container->listen(registrationStatusProvider, [](const auto &, const auto &) {});
        QVERIFY(m_container->read(callLinesProvider).isLoading());
        m_engine->publish({line("A", CallState::incoming)});
        QTRY_VERIFY(m_container->read(callLinesProvider).hasValue());
        QCOMPARE(m_container->read(callLinesProvider).value().size(), 1);
        emit m_engine->registrationStateChanged(RegistrationState::registered);
        QTRY_VERIFY(m_container->read(registrationStatusProvider).hasValue());
        QCOMPARE(m_container->read(registrationStatusProvider).value(), RegistrationState::registered);
    }
};

// Creates the application object that the event loop waits and applicationDirPath() rely on. The
// moc include has to follow because the Q_OBJECT class is defined in a source file rather than a
// header.
QTEST_MAIN(TestCallController)
#include "tst_call_controller.moc"
