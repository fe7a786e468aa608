/*
 * Drives a CallBar inside the fixture's window and checks it from two sides: what it shows when
 * call lines are published, and what reaches the telephony engine when its controls are clicked.
 * Most tests follow one path: makeBar() builds the container and the bar, lines are published, the
 * test waits until the bar has them, then clicks and compares the engine's recorded operations,
 * the dialled numbers and the message. The fixture and the bar pointer are shared by the slots and
 * reset in cleanup(). The native engine or the local server has to be chosen before makeBar(),
 * because that is where the container is built.
 */
#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

#include "app/main_window.h"
#include "call_screens_fixture.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/call/call_bar.h"
#include "features/call/call_control_button.h"
#include "features/call/call_screen_text.h"
#include "features/call/call_timer_label.h"
#include "features/call/dtmf_pad.h"
#include "features/call/live_call_ai_sheet.h"
#include "features/call/transfer_sheet.h"
#include "services/realtime/realtime_event.h"
#include "services/telephony/live_call_ai_notifier.h"
#include "shared/search_field.h"
#include "support/standin_wait.h"

#include <QVBoxLayout>

using namespace tervanis;

// The data columns below carry these enums through Qt's meta-type system, which needs the
// declarations. They must stay outside any namespace.
Q_DECLARE_METATYPE(tervanis::CallState)
Q_DECLARE_METATYPE(tervanis::CallBar::Control)
using Control = CallBar::Control;

namespace {

// Expected controls in display order. The labels are Spanish and so depend on the locale set in
// init(); "hangup" reads the same in englishTexts(), so it does not follow the language.
const QStringList kOneLine {
    "Silenciar", "Espera", "Teclado", "Transferir", "Agregar", "IA en vivo", "Grabar", "hangup"};
// From the second line on, swap and pass take the place of adding a call.
const QStringList kSeveral {
    "Silenciar", "Espera", "Teclado", "Transferir", "Alternar", "Pasar", "IA en vivo", "Grabar", "hangup"};
// The same controls with the conference between swap and pass, which is expected with the native
// engine alone.
const QStringList kSeveralWithConference {"Silenciar", "Espera", "Teclado", "Transferir", "Alternar", "Conferencia",
    "Pasar", "IA en vivo", "Grabar", "hangup"};

// Builds lines numbered from 1: lines(2) gives L1, held, "Línea 1" with number 201, and L2,
// confirmed, "Línea 2" with number 202. The expected operations below name these ids, so changing
// the scheme breaks them. A count of 0 gives an empty list.
QList<ActiveCall> lines(int count)
{
    QList<ActiveCall> result;
    for (int i = 1; i <= count; ++i) {
        // Every line but the last is held, as after consultations.
        result.append(test::callLine(QStringLiteral("L%1").arg(i), i == count ? CallState::confirmed : CallState::held,
            QStringLiteral("Línea %1").arg(i), QStringLiteral("20%1").arg(i)));
    }
    return result;
}

} // namespace

// Each private slot is run as a test, fed by the slot of the same name ending in _data where there
// is one. init() and cleanup() run around every row, not just every test, so each row builds its
// own container and bar.
class TestCallBar : public QObject
{
    Q_OBJECT

    test::CallScreensFixture m_fx;
    // Owned by the window as its Qt child, not by this class. Set by makeBar(), so click() and
    // showLines() may be used only after it.
    CallBar *m_bar = nullptr;

    // Goes once into a test, since it installs a layout on the window and a widget takes just one.
    // The container has to come first because the bar is handed a pointer to it; overrides replace
    // provider values for this test alone.
    CallBar &makeBar(std::vector<kit::Override> overrides = {})
    {
        m_fx.makeContainer(std::move(overrides));
        auto *column = new QVBoxLayout(m_fx.window.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the free height, so the bar stays at the bottom edge and can shrink to
        // nothing without a call.
        column->addStretch(1);
        m_bar = new CallBar(m_fx.container.get(), m_fx.window.get());
        column->addWidget(m_bar);
        m_fx.window->show();
        return *m_bar;
    }

    // Sends a mouse click to the control, so the whole way from the button to the engine is
    // exercised. The effects may come later, which is why callers wait for them with the QTRY_
    // macros.
    void click(Control control) { QTest::mouseClick(m_bar->control(control), Qt::LeftButton); }

    // Publishes the lines and waits until the bar shows them.
    void showLines(const QList<ActiveCall> &list)
    {
        m_fx.publish(list);
        QTRY_VERIFY(m_bar->hasCall());
        // The bar can have a call before it has the whole list, so with several lines the count
        // badge, "2 líneas" for two, is awaited as well. A click made earlier could still meet the
        // controls for one line.
        if (list.size() > 1) {
            QTRY_VERIFY(m_bar->shownBadges().contains(QStringLiteral("%1 líneas").arg(list.size())));
        }
    }

    // Polls until the sheet is open. The result of the wait is dropped because the pointer says
    // the same: null means that the time ran out, and callers check for it.
    TransferSheet *waitForSheet()
    {
        TransferSheet *sheet = nullptr;
        (void)QTest::qWaitFor([&] { return (sheet = m_fx.openView<TransferSheet>()) != nullptr; });
        return sheet;
    }

    // A bar with one call and the sheet its `opener` brings up; null when none came up.
    TransferSheet *sheetOnOneCall(Control opener)
    {
        // Since the bar is built here, a test using this helper must not call makeBar() itself,
        // and reaches the bar through m_bar.
        makeBar();
        showLines(lines(1));
        click(opener);
        return waitForSheet();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Once for the whole run, before any widget exists, so that every test lays out with the
        // same fonts and light colours.
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    // Sets the language again before each row, so the Spanish texts expected below also hold after
    // englishTexts() has switched to English.
    void init() { AppLocalizations::setLocale(QLocale(QStringLiteral("es"))); }
    void cleanup()
    {
        // Cleared before the fixture stops, so that nothing reaches the bar of a finished test
        // through it.
        m_bar = nullptr;
        m_fx.stop();
    }

    void stripFollowsTheCurrentCall()
    {
        CallBar &bar = makeBar();
        // Without a call the bar takes no room at all, instead of standing there as an empty
        // strip.
        QCOMPARE(bar.height(), 0);
        QVERIFY(!bar.hasCall());
        m_fx.publish(lines(1));
        // Both changes of height are awaited, since the bar follows the published lines some time
        // later.
        QTRY_COMPARE(bar.height(), CallBar::barHeight);
        QCOMPARE(bar.nameLabel()->text(), QStringLiteral("Línea 1"));
        QCOMPARE(bar.numberLabel()->text(), QStringLiteral("201"));
        // One letter from each word of "Línea 1", which gives L and 1. That the line's id reads
        // the same is a coincidence of the test data.
        QCOMPARE(bar.initialsLabel()->text(), QStringLiteral("L1"));
        m_fx.publish({});
        QTRY_COMPARE(bar.height(), 0);
    }

    // The rows show that the engine decides whether a conference is offered, while three lines
    // give the same controls as two.
    void controlsByLineCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("nativeEngine");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one line") << 1 << false << kOneLine;
        QTest::newRow("two lines, WebSocket engine") << 2 << false << kSeveral;
        QTest::newRow("three lines, WebSocket engine") << 3 << false << kSeveral;
        QTest::newRow("two lines, native engine") << 2 << true << kSeveralWithConference;
        QTest::newRow("three lines, native engine") << 3 << true << kSeveralWithConference;
    }
    void controlsByLineCount()
    {
        QFETCH(int, count);
        QFETCH(bool, nativeEngine);
        QFETCH(QStringList, expected);
        if (nativeEngine) {
            // Has to precede makeBar(), which builds the container. If the engine cannot be used,
            // the row ends here.
            QVERIFY(m_fx.useNativeEngine());
        }
        CallBar &bar = makeBar();
        m_fx.publish(lines(count));
        // Joined into one string so that a failure prints both lists in full and not just the
        // first entry that differs.
        QTRY_COMPARE(bar.shownControls().join(u','), expected.join(u','));
        if (count > 1) {
            QVERIFY(bar.shownBadges().contains(QStringLiteral("%1 líneas").arg(count)));
        }
    }

    void beforeAnyLineListTheBarActsAsWithOneLine()
    {
        CallBar &bar = makeBar();
        // The controller's current line alone, as if the lines stream had not delivered yet.
        showLines(lines(1));
        QTRY_COMPARE(bar.shownControls(), kOneLine);
        click(Control::hangup);
        // The whole list is compared, so a second hang-up or any other operation recorded by then
        // fails the test too.
        QTRY_COMPARE(m_fx.engine->operations, QStringList {"hangup L1"});
    }

    void eachControlReachesTheEngine_data()
    {
        QTest::addColumn<int>("count");
        // The control travels as a plain int and is cast back to Control in the test.
        QTest::addColumn<int>("control");
        QTest::addColumn<QStringList>("operations");
        QTest::newRow("mute") << 1 << int(Control::mute) << QStringList {"mute L1 on"};
        QTest::newRow("hold") << 1 << int(Control::hold) << QStringList {"hold L1 on"};
        QTest::newRow("hang up one line") << 1 << int(Control::hangup) << QStringList {"hangup L1"};
        // The order counts: the talking line L2 is put on hold before L1 is taken off it, so the
        // two are not live together.
        QTest::newRow("swap") << 2 << int(Control::swap) << QStringList {"hold L2 on", "hold L1 off"};
        // The held line L1 is handed over to the talking line L2; passShowsItsMessage() follows
        // the same step to its end.
        QTest::newRow("pass") << 2 << int(Control::pass) << QStringList {"attended L1 L2"};
        QTest::newRow("hang up every line") << 2 << int(Control::hangup) << QStringList {"hangup L1", "hangup L2"};
    }
    void eachControlReachesTheEngine()
    {
        QFETCH(int, count);
        QFETCH(int, control);
        QFETCH(QStringList, operations);
        makeBar();
        showLines(lines(count));
        click(Control(control));
        QTRY_COMPARE(m_fx.engine->operations, operations);
    }

    void badgesFollowTheCallState_data()
    {
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QStringList>("badges");
        QTest::newRow("talking, encrypted media")
            << CallState::confirmed << false << false << true << QStringList {"Voz HD · cifrada"};
        // Encryption is claimed only for media that is encrypted.
        QTest::newRow("talking, plain media")
            << CallState::confirmed << false << false << false << QStringList {"Voz HD"};
        // All three flags are set, yet only hold and mute get a badge: a held line shows neither
        // its recording nor its voice quality.
        QTest::newRow("held and muted") << CallState::held << true << true << true
                                        << QStringList {"EN ESPERA", "SILENCIADO"};
        // Recording takes the place of the voice badge, even when the media is encrypted.
        QTest::newRow("recording") << CallState::confirmed << false << true << true << QStringList {"Grabando"};
        QTest::newRow("recording, then held") << CallState::held << false << true << true << QStringList {"EN ESPERA"};
    }
    void badgesFollowTheCallState()
    {
        QFETCH(CallState, state);
        QFETCH(bool, muted);
        QFETCH(bool, recording);
        QFETCH(bool, encrypted);
        QFETCH(QStringList, badges);
        CallBar &bar = makeBar();
        ActiveCall call = test::callLine(QStringLiteral("L1"), state);
        call.muted = muted;
        call.recording = recording;
        call.encrypted = encrypted;
        m_fx.publish({call});
        QTRY_COMPARE(bar.shownBadges(), badges);
        QCOMPARE(bar.control(Control::mute)->isActive(), muted);
        QCOMPARE(bar.control(Control::hold)->isActive(), state == CallState::held);
        // The record control follows the call's own flag and not the badges: in the "held and
        // muted" row no "Grabando" is shown, but the control still reads "Detener" and keeps its
        // recording look.
        QCOMPARE(
            bar.control(Control::record)->label(), recording ? QStringLiteral("Detener") : QStringLiteral("Grabar"));
        QCOMPARE(bar.control(Control::record)->hasRecordingLook(), recording);
    }

    void englishTexts()
    {
        // Set before the bar is built, so its texts are English from the start.
        AppLocalizations::setLocale(QLocale(QStringLiteral("en")));
        CallBar &bar = makeBar();
        m_fx.publish(lines(2));
        // The parentheses keep the macro from taking the commas between the braces as separators
        // of its own arguments.
        QTRY_COMPARE(bar.shownControls(),
            (QStringList {"Mute", "Hold", "Keypad", "Transfer", "Swap", "Pass", "Live AI", "Record", "hangup"}));
        QVERIFY(bar.shownBadges().contains(QStringLiteral("2 lines")));
    }

    void elapsedTime_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<bool>("hasStart");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no start time") << qint64(0) << false << "00:00";
        QTest::newRow("just started") << qint64(0) << true << "00:00";
        // 75 × 60 + 3 is 4503 seconds: the minutes run on past 59, and no hours field appears.
        QTest::newRow("75 minutes 3 seconds") << qint64(75 * 60 + 3) << true << "75:03";
        QTest::newRow("100 minutes 5 seconds") << qint64(100 * 60 + 5) << true << "100:05";
        // A negative age puts the start 30 seconds after now, as clocks that disagree might; the
        // text stays at zero and does not go negative.
        QTest::newRow("start in the future") << qint64(-30) << true << "00:00";
    }
    void elapsedTime()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(bool, hasStart);
        QFETCH(QString, expected);
        // One reading of the clock serves as both the base of the start time and the end, so the
        // difference is exact however slowly the test runs.
        const QDateTime now = QDateTime::currentDateTime();
        const std::optional<QDateTime> start
            = hasStart ? std::optional<QDateTime>(now.addSecs(-secondsAgo)) : std::nullopt;
        QCOMPARE(elapsedCallText(start, now), expected);
    }

    void timerShowsTheCallsRunningTime()
    {
        CallBar &bar = makeBar();
        ActiveCall call = test::callLine(QStringLiteral("L1"), CallState::confirmed);
        call.startedAt = QDateTime::currentDateTime().addSecs(-(100 * 60 + 5));
        m_fx.publish({call});
        // The start lies 6005 seconds back, which reads 100:05. Leaving out the last digit accepts
        // everything up to 100:09, a margin of some seconds for a slow run.
        QTRY_VERIFY(bar.timerLabel()->text().startsWith(QStringLiteral("100:0")));
    }

    // --- Flows and their messages ---

    void transferChoices_data()
    {
        QTest::addColumn<bool>("attended");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QStringList>("dialled");
        QTest::addColumn<QString>("message");
        // An attended transfer is a second call: L1 goes on hold and 3005 is dialled. A blind one
        // is a single transfer operation, and nothing is dialled.
        QTest::newRow("attended") << true << QStringList {"hold L1 on"} << QStringList {"3005"}
                                  << "Llamando a 3005 — luego pulsa Conferencia o Pasar";
        // Nothing is claimed once the far end took a blind transfer: its progress and outcome follow (below).
        QTest::newRow("blind") << false << QStringList {"transfer L1 3005"} << QStringList {} << QString();
    }
    void transferChoices()
    {
        QFETCH(bool, attended);
        QFETCH(QStringList, operations);
        QFETCH(QStringList, dialled);
        QFETCH(QString, message);
        TransferSheet *sheet = sheetOnOneCall(Control::transfer);
        QVERIFY(sheet);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Transferir"));
        // isVisibleTo() asks whether the switch would show inside its sheet, whatever the state of
        // the windows around it.
        QVERIFY(sheet->modeSwitch()->isVisibleTo(sheet));
        if (attended) {
            // The blind row clicks nothing here, which also shows that the sheet opens in blind
            // mode.
            QTest::mouseClick(sheet->attendedButton(), Qt::LeftButton);
        }
        QTest::keyClicks(sheet->searchField(), QStringLiteral("3005"));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTRY_COMPARE(m_fx.engine->operations, operations);
        QTRY_COMPARE(m_fx.message(), message);
        QCOMPARE(m_fx.engine->dialled, dialled);
    }

    // While the far end carries out a blind transfer the bar says so (and the call can still be hung up); then it
    // tells how it ended, once, also when the call went with it.
    void blindTransferShowsItsProgressThenItsOutcome_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("transferred") << int(TransferOutcome::transferred) << "Llamada transferida a 3005";
        QTest::newRow("failed") << int(TransferOutcome::failed)
                                << "La transferencia no se hizo: la llamada sigue contigo.";
        QTest::newRow("unreported") << int(TransferOutcome::unreported)
                                    << "El otro extremo no informó el resultado de la transferencia.";
    }
    void blindTransferShowsItsProgressThenItsOutcome()
    {
        QFETCH(int, outcome);
        QFETCH(QString, message);
        TransferSheet *sheet = sheetOnOneCall(Control::transfer);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->searchField(), QStringLiteral("3005"));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTRY_COMPARE(m_fx.engine->operations, QStringList {"transfer L1 3005"});

        const ActiveCall call = lines(1).at(0);
        // The test plays the engine's part by publishing the same line in a new state. That line
        // carries number 201, so the 3005 in the badge can only come from the transfer asked for
        // above.
        m_fx.publish({call.copyWith(std::nullopt, std::nullopt, CallState::transferring)});
        QTRY_VERIFY(m_bar->shownBadges().contains(QStringLiteral("Transfiriendo a 3005…")));
        QVERIFY(m_bar->shownControls().contains(QStringLiteral("hangup")));
        // A fixed wait, because there is no event to wait for: the point is that no message turns
        // up while the outcome is open.
        QTest::qWait(200);
        QVERIFY(m_fx.message().isEmpty());

        emit m_fx.engine->transferEnded(call.id, TransferOutcome(outcome));
        // Only a completed transfer takes the call away. After the other two outcomes L1 is
        // published as confirmed again, and the bar has to go on showing it with its ordinary
        // voice badge.
        if (TransferOutcome(outcome) == TransferOutcome::transferred) {
            m_fx.publish({});
            QTRY_VERIFY(!m_bar->hasCall());
        } else {
            m_fx.publish({call});
        }
        QTRY_COMPARE(m_fx.message(), message);
        if (TransferOutcome(outcome) != TransferOutcome::transferred) {
            QTRY_VERIFY(!m_bar->shownBadges().contains(QStringLiteral("Transfiriendo a 3005…")));
            QVERIFY(m_bar->hasCall());
            QVERIFY(m_bar->shownBadges().contains(QStringLiteral("Voz HD")));
        }
    }

    // At the window's default size a message about a second call stands above the bar: it covers none of the
    // controls the agent may need meanwhile (mute, hold, the keypad...).
    void consultMessageLeavesTheControlsUncovered_data()
    {
        QTest::addColumn<Control>("opener");
        QTest::newRow("attended transfer") << Control::transfer;
        QTest::newRow("added call") << Control::add;
    }
    void consultMessageLeavesTheControlsUncovered()
    {
        QFETCH(Control, opener);
        CallBar &bar = makeBar();
        // Whether the message and the controls overlap depends on the window's size, so the
        // application's own default is used.
        m_fx.window->resize(MainWindow::defaultSize());
        showLines(lines(1));
        click(opener);
        TransferSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        // Only the transfer sheet needs the choice; a sheet opened by the add control consults in
        // any case.
        if (opener == Control::transfer) {
            QTest::mouseClick(sheet->attendedButton(), Qt::LeftButton);
        }
        QTest::keyClicks(sheet->searchField(), QStringLiteral("2002"));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTRY_COMPARE(m_fx.message(), QStringLiteral("Llamando a 2002 — luego pulsa Conferencia o Pasar"));
        // The rectangles compared below mean something only once the bar has stopped growing.
        QTRY_COMPARE(bar.height(), bar.targetHeight());
        const SnackBar *notice = nullptr;
        // The search also returns notices that are not visible, so the last visible one is kept.
        for (const SnackBar *shown : m_fx.window->findChildren<SnackBar *>()) {
            notice = shown->isVisible() ? shown : notice;
        }
        QVERIFY(notice);
        // geometry() counts from the notice's parent, so this comparison relies on the notice
        // being a direct child of the window. The buttons sit deeper and are mapped to window
        // coordinates first.
        const QRect noticeArea = notice->geometry();
        QVERIFY(m_fx.window->rect().contains(noticeArea));
        // Counts the controls really compared; otherwise the test could pass by skipping them all.
        int checked = 0;
        for (const Control control : {Control::mute, Control::hold, Control::keypad, Control::transfer, Control::swap,
                 Control::conference, Control::pass, Control::add, Control::liveAi, Control::record, Control::hangup}) {
            // Which controls exist or show depends on the lines and the engine, so a missing or
            // hidden one is passed over. On failure the tooltip names the covered control.
            const QWidget *button = bar.control(control);
            if (!button || !button->isVisible()) {
                continue;
            }
            const QRect area(button->mapTo(m_fx.window.get(), QPoint(0, 0)), button->size());
            QVERIFY2(!area.intersects(noticeArea), qPrintable(button->toolTip()));
            ++checked;
        }
        QVERIFY(checked >= 3);
    }

    void addCallConsultsWithoutTheModeSwitch()
    {
        TransferSheet *sheet = sheetOnOneCall(Control::add);
        QVERIFY(sheet);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Agregar llamada"));
        QVERIFY(!sheet->modeSwitch()->isVisibleTo(sheet));
        // Star and hash have to reach the engine unchanged, just as digits do.
        QTest::keyClicks(sheet->searchField(), QStringLiteral("*72#"));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTRY_COMPARE(m_fx.message(), QStringLiteral("Llamando a *72# — luego pulsa Conferencia o Pasar"));
        QCOMPARE(m_fx.engine->operations, QStringList {"hold L1 on"});
        QCOMPARE(m_fx.engine->dialled, QStringList {"*72#"});
    }

    void closingTheSheetDoesNothing()
    {
        TransferSheet *sheet = sheetOnOneCall(Control::transfer);
        QVERIFY(sheet);
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_fx.openView<TransferSheet>());
        // One more round of events lets anything queued by the closing run before the test checks
        // that nothing happened.
        QCoreApplication::processEvents();
        QVERIFY(m_fx.engine->operations.isEmpty());
        QVERIFY(m_fx.engine->dialled.isEmpty());
        QVERIFY(m_fx.message().isEmpty());
    }

    void passShowsItsMessage()
    {
        makeBar();
        showLines(lines(2));
        click(Control::pass);
        QTRY_COMPARE(m_fx.engine->operations, QStringList {"attended L1 L2"});
        // Said once the far end reports the transfer done, not when it takes it.
        m_fx.publish({lines(2).at(0).copyWith(std::nullopt, std::nullopt, CallState::transferring), lines(2).at(1)});
        // The badge names the target by the name of its line, where a blind transfer shows the
        // typed number.
        QTRY_VERIFY(m_bar->shownBadges().contains(QStringLiteral("Transfiriendo a Línea 2…")));
        QVERIFY(m_fx.message().isEmpty());
        emit m_fx.engine->transferEnded(QStringLiteral("L1"), TransferOutcome::transferred);
        m_fx.publish({});
        // The same outcome reads "Llamada transferida a 3005" after a blind transfer; here the
        // text is another and names no number.
        QTRY_COMPARE(m_fx.message(), QStringLiteral("Transferencia atendida completada"));
    }

    void conferenceShowsItsMessage()
    {
        QVERIFY(m_fx.useNativeEngine());
        makeBar();
        // Both answered: the lines are merged at once.
        showLines({test::callLine(QStringLiteral("0"), CallState::confirmed),
            test::callLine(QStringLiteral("1"), CallState::confirmed)});
        // isHidden() looks at the control's own flag, so the check does not depend on the bar
        // having reached its full height.
        QVERIFY(!m_bar->control(Control::conference)->isHidden());
        click(Control::conference);
        QTRY_COMPARE(m_fx.message(), QStringLiteral("Conferencia activa — las dos llamadas se escuchan entre sí"));
    }

    void failedActionShowsNoSuccessMessage()
    {
        makeBar();
        // The hold that precedes a consultation fails as well. The number is dialled all the same,
        // so the reason shown is that of the dialling.
        m_fx.engine->failHoldAndMute = true;
        showLines(lines(1));
        click(Control::add);
        TransferSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        // Set before Return starts the dialling. The message shows the translated text for this
        // code, not the code itself.
        m_fx.engine->dialFailure = QStringLiteral("not_registered");
        QTest::keyClicks(sheet->searchField(), QStringLiteral("3005"));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTRY_COMPARE(m_fx.engine->dialled, QStringList {"3005"});
        // Not the success text: why the consultation did not start.
        QTRY_COMPARE(m_fx.message(),
            QStringLiteral("No se pudo iniciar la llamada: ") + AppLocalizations::current().dialNotRegistered());
    }

    void recordingWithoutExtensionNamesTheFailure()
    {
        // No extension is supplied to the container here, unlike in recordingAgainstThePlatform(),
        // so the recording cannot start. Neither the control nor the call may then claim one.
        CallBar &bar = makeBar();
        showLines(lines(1));
        click(Control::record);
        QTRY_COMPARE(m_fx.message(), AppLocalizations::failureMessage(FailureKind::extensionInactive));
        QCOMPARE(bar.control(Control::record)->label(), QStringLiteral("Grabar"));
        QVERIFY(!m_fx.current()->recording);
    }

    void recordingAgainstThePlatform()
    {
        QVERIFY2(m_fx.startStandIn(), qPrintable(m_fx.standIn->errorString()));
        // Only stopping is given an error. The request to start gets the server's own answer,
        // which the test expects to succeed.
        m_fx.standIn->on("POST", "/api/v1/pbx/ami/stop-recording-by-extension").status(500).json(QJsonObject {});
        CallBar &bar
            = makeBar({currentExtensionProvider.overrideWithValue(std::optional<QString>(QStringLiteral("1001")))});
        showLines(lines(1));
        click(Control::record);
        QTRY_COMPARE(bar.control(Control::record)->label(), QStringLiteral("Detener"));
        QTRY_COMPARE(m_fx.standIn->requestsTo(QStringLiteral("/api/v1/pbx/ami/record-by-extension")).size(), 1);
        // The body holds the extension from the override and nothing else: no line id is sent.
        QCOMPARE(m_fx.standIn->requestsTo(QStringLiteral("/api/v1/pbx/ami/record-by-extension")).first().json(),
            QJsonValue(QJsonObject {{"extension", "1001"}}));
        // The server refuses to stop: the bar says so and keeps showing the recording.
        click(Control::record);
        QTRY_COMPARE(m_fx.message(), AppLocalizations::failureMessage(FailureKind::server));
        QTRY_COMPARE(bar.control(Control::record)->label(), QStringLiteral("Detener"));
    }

    void keypadAndLiveAssistantOpenTheirPanels()
    {
        CallBar &bar = makeBar();
        showLines(lines(1));
        click(Control::keypad);
        QTRY_VERIFY(m_fx.openView<DtmfPad>());
        QTest::mouseClick(m_fx.openView<DtmfPad>()->key(u'5'), Qt::LeftButton);
        QTRY_COMPARE(m_fx.engine->operations, QStringList {"dtmf L1 5"});
        // Escape goes to the modal that holds the keypad, not to the pad itself.
        QTest::keyClick(CallModal::openIn(m_fx.window.get()).last(), Qt::Key_Escape);
        QTRY_VERIFY(!m_fx.openView<DtmfPad>());

        QVERIFY(!bar.control(Control::liveAi)->isActive());
        // The control lights up because an assistant event arrived, not because its panel is open:
        // it is active before the click that opens the sheet.
        m_fx.container->notifier(liveCallAiProvider)
            .onEvent(RealtimeEvent {QStringLiteral("ai.assist.sentiment"), QJsonObject {{"sentiment", "positivo"}}});
        QTRY_VERIFY(bar.control(Control::liveAi)->isActive());
        click(Control::liveAi);
        QTRY_VERIFY(m_fx.openView<LiveCallAiSheet>());
    }
};

// The class is declared in a .cpp file, so the output of moc has to be included after it, or the
// Q_OBJECT members have no definition.
QTEST_MAIN(TestCallBar)
#include "tst_call_bar.moc"
