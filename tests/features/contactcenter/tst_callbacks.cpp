/*
 * Checks the card that lists an agent's pending callbacks and the dialog that schedules a new one,
 * from the clicks to the JSON that reaches the scripted server. The tests mount the card with
 * open(), reach the dialog through the card's button or scheduleCallback(), fill it in and then
 * look at the requests and the message shown. The list and the creation share one path, so
 * creations() tells them apart by method. Times are entered and shown in local time but sent in
 * UTC, so the whole run is tied to Madrid's zone, set before the first date is made.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "contactcenter_fixture.h"
#include "features/contactcenter/my_callbacks_card.h"
#include "kit/async/fire_and_forget.h"
#include "support/widget_snapshot.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

#include <ctime>

using namespace tervanis;
using tervanis::test::ContactCenterFixture;

namespace {

// GET on this path lists the callbacks and POST creates one; cancelling goes below it, for example
// to /cb-1/cancel.
const QString callbacksPath = QStringLiteral("/api/v1/pbx/callbacks");

// Writes every key whatever its value: a callback without a time carries an empty scheduled_at,
// and one without a limit has max_attempts 0, instead of leaving the key out.
QJsonObject callbackJson(const QString &id, const QString &name, const QString &number, const QString &status,
    const QString &scheduled, int attempts, int maxAttempts)
{
    return QJsonObject {{"id", id}, {"name", name}, {"callback_number", number}, {"status", status},
        {"scheduled_at", scheduled}, {"attempt_count", attempts}, {"max_attempts", maxAttempts}};
}

} // namespace

class TestCallbacks : public QObject
{
    Q_OBJECT

    ContactCenterFixture m_fx;
    // Belongs to the fixture's window, not to this class; cleanup() clears it before the fixture
    // stops.
    MyCallbacksCard *m_card = nullptr;

    // Returns once the card is mounted, before the list has necessarily arrived. A test that
    // depends on rows waits for one, and one that needs a special answer scripts it before calling
    // this.
    MyCallbacksCard *open(std::optional<Session> session = ContactCenterFixture::agent())
    {
        m_fx.makeContainer(std::move(session));
        m_card = m_fx.mount<MyCallbacksCard>(QSize(460, 420));
        return m_card;
    }
    // The dialog may appear only after the event loop has turned, so it is polled for. The result
    // of the wait is dropped because a null return already says that no dialog came; callers check
    // for it.
    ScheduleCallbackDialog *openDialogFromCard()
    {
        QTest::mouseClick(m_card->newButton(), Qt::LeftButton);
        ScheduleCallbackDialog *dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = ScheduleCallbackDialog::openIn(m_fx.window.get())) != nullptr; });
        return dialog;
    }
    // Waits for a visible date or time dialog with this object name and returns null if none shows
    // up in time.
    QDialog *picker(const char *name)
    {
        QDialog *found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (auto *dialog : m_fx.window->findChildren<QDialog *>(QLatin1String(name))) {
                // A picker that was closed may still be a child of the window when one of the same
                // name opens, as in the second round of dateThenTimePicking(). Only the visible
                // one counts.
                if (dialog->isVisible()) {
                    found = dialog;
                }
            }
            return found != nullptr;
        });
        return found;
    }

    // The card's own GET requests land on the same path and would spoil a count of new callbacks,
    // so only POST is kept.
    QList<testsupport::StandInRequest> creations() const
    {
        QList<testsupport::StandInRequest> created;
        for (const auto &request : m_fx.standIn->requestsTo(callbacksPath)) {
            if (request.method == "POST") {
                created << request;
            }
        }
        return created;
    }

private slots:
    void initTestCase()
    {
        // Madrid changes to summer time on 29 March 2026 and back on 25 October 2026.
        qputenv("TZ", "Europe/Madrid");
        // The C library keeps its own idea of the zone and needs this call to take over the
        // changed variable. It runs before the data functions, whose QDateTime values are in local
        // time.
        tzset();
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    void init() { QVERIFY(m_fx.start()); }
    void cleanup()
    {
        m_card = nullptr;
        m_fx.stop();
        AppTheme::apply(AppBrightness::light);
    }

    void pendingRowsInLocalTime()
    {
        // The list appears in three shapes in these tests: under data.callbacks here, directly
        // under callbacks in cancelGoesAtOnce(), and as an empty array under data in cardStates().
        m_fx.standIn->on("GET", callbacksPath)
            .json(QJsonObject {{"data",
                QJsonObject {{"callbacks",
                    QJsonArray {callbackJson("cb-z", "Carla Méndez", "+525598765432", "pending",
                                    "2026-07-10T13:30:00.000Z", 1, 3),
                        callbackJson("cb-plain", "", "+525533334444", "scheduled", "", 0, 0),
                        callbackJson("cb-done", "Hecho", "+525500000009", "done", "2026-07-01T10:00:00Z", 2, 2),
                        callbackJson("cb-local", "Sin zona", "+525511110000", "calling", "2026-07-10T15:30:00", 0, 1),
                        callbackJson("cb-offset", "Con offset", "+525522220000", "pending",
                            "2026-07-10T09:30:00-04:00", 0, 0)}}}}});
        open();
        QTRY_VERIFY_WITH_TIMEOUT(m_card->findChild<QWidget *>(QStringLiteral("callbackRow-cb-z")), 15000);
        // Gives title and subtitle of a row, or an empty list when the row is missing, so that the
        // comparison fails with a message instead of using a null pointer.
        const auto rowTexts = [&](const QString &id) {
            QWidget *row = m_card->findChild<QWidget *>(QStringLiteral("callbackRow-") + id);
            return row ? QStringList {row->findChild<QLabel *>(QStringLiteral("callbackTitle"))->text(),
                             row->findChild<QLabel *>(QStringLiteral("callbackSubtitle"))->text()}
                       : QStringList();
        };
        // Scheduled for 15:30 in Madrid (UTC+2 in July): listed at 15:30.
        QCOMPARE(rowTexts("cb-z"), (QStringList {"Carla Méndez", "+525598765432 · 10/07 15:30 · intento 1/3"}));
        // 09:30 at four hours behind UTC is 13:30 UTC, which is again 15:30 in Madrid. With
        // max_attempts 0 the part about attempts is left out.
        QCOMPARE(rowTexts("cb-offset"), (QStringList {"Con offset", "+525522220000 · 10/07 15:30"}));
        // A time without a zone is taken as local and stays 15:30. The attempts are shown even at
        // zero, because here there is a limit of 1.
        QCOMPARE(rowTexts("cb-local"), (QStringList {"Sin zona", "+525511110000 · 10/07 15:30 · intento 0/1"}));
        // Without a name the number serves as the title too, and without a time the row says so in
        // words.
        QCOMPARE(rowTexts("cb-plain"), (QStringList {"+525533334444", "+525533334444 · Sin programar"}));
        // The rows compared above came with the same answer, so a missing row here means that it
        // was filtered out and not that it is late.
        QVERIFY(!m_card->findChild<QWidget *>(QStringLiteral("callbackRow-cb-done")));
    }

    // One click on the row's button sends the cancellation, with no dialog in between. Success is
    // silent and reloads the list; a refusal gives a message and leaves the row.
    void cancelGoesAtOnce()
    {
        m_fx.standIn->on("GET", callbacksPath)
            .json(QJsonObject {{"callbacks",
                QJsonArray {callbackJson("cb-1", "Carla", "+525598765432", "pending", "", 0, 0)}}});
        open();
        QTRY_VERIFY_WITH_TIMEOUT(m_card->findChild<QWidget *>(QStringLiteral("callbackRow-cb-1")), 15000);
        // Remembered so that the reload after the cancellation can be recognised by a higher
        // count.
        const int listed = int(m_fx.standIn->requestsTo(callbacksPath).size());
        auto *cancel = m_card->findChild<QToolButton *>(QStringLiteral("cancelCallback"));
        QCOMPARE(cancel->toolTip(), QStringLiteral("Cancelar"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.standIn->requestsTo(callbacksPath + "/cb-1/cancel").size(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.standIn->requestsTo(callbacksPath).size() > listed, 15000);
        QVERIFY(m_fx.messages().isEmpty());

        m_fx.standIn->on("POST", callbacksPath + "/:id/cancel").status(500).json(QJsonObject {});
        // The reload may have rebuilt the rows, so the button is looked up again instead of
        // reusing the earlier pointer. The row is still there because the scripted list goes on
        // answering with cb-1.
        QTRY_VERIFY(m_card->findChild<QToolButton *>(QStringLiteral("cancelCallback")));
        QTest::mouseClick(m_card->findChild<QToolButton *>(QStringLiteral("cancelCallback")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("No se pudo cancelar el callback"), 15000);
        QVERIFY(m_card->findChild<QWidget *>(QStringLiteral("callbackRow-cb-1")));
    }

    // Each change of the clock has a date on either side, with the same local time. Madrid is one
    // hour ahead of UTC in winter, so 15:30 is sent as 14:30, and two hours ahead in summer,
    // giving 13:30. A fixed offset would fail one row of each pair.
    void scheduledTimeIsSentInUtc_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<QString>("sent");
        QTest::newRow("winter time, before the spring change")
            << QDateTime(QDate(2026, 3, 28), QTime(15, 30)) << "2026-03-28T14:30:00.000Z";
        QTest::newRow("summer time, after the spring change")
            << QDateTime(QDate(2026, 3, 30), QTime(15, 30)) << "2026-03-30T13:30:00.000Z";
        QTest::newRow("summer time, before the autumn change")
            << QDateTime(QDate(2026, 10, 24), QTime(15, 30)) << "2026-10-24T13:30:00.000Z";
        QTest::newRow("winter time, after the autumn change")
            << QDateTime(QDate(2026, 10, 26), QTime(15, 30)) << "2026-10-26T14:30:00.000Z";
    }
    void scheduledTimeIsSentInUtc()
    {
        QFETCH(QDateTime, local);
        QFETCH(QString, sent);
        open();
        ScheduleCallbackDialog *dialog = openDialogFromCard();
        QVERIFY(dialog);
        // Without a number to start from, the dialog opens with the cursor in the number field;
        // openedWithANumberPrefillsIt() covers the other case.
        QTRY_VERIFY(dialog->numberField()->hasFocus());
        QVERIFY(dialog->numberField()->text().isEmpty());
        // The field drops the hyphen and the letters as they are typed but keeps the plus sign and
        // the blanks: "55-12ab34" becomes "551234".
        QTest::keyClicks(dialog->numberField(), QStringLiteral("+52 55-12ab34 5678"));
        QCOMPARE(dialog->numberField()->text(), QStringLiteral("+52 551234 5678"));
        QTest::keyClicks(dialog->nameField(), QStringLiteral("   "));
        dialog->setWhen(local);
        QCOMPARE(dialog->whenRow()->text(), QStringLiteral("Cuándo: ") + local.toString(QStringLiteral("dd/MM")) + " 15:30");
        // Counts both methods on this path. If it is 1 here, the POST makes it 2, so only a third
        // request, above listed + 1, proves that the list was loaded again.
        const int listed = int(m_fx.standIn->requestsTo(callbacksPath).size());
        QTest::mouseClick(dialog->scheduleButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("Callback programado"), 15000);
        const QList<testsupport::StandInRequest> created = creations();
        QCOMPARE(created.size(), 1);
        // The body is compared as a whole, so any extra key fails the test. The name typed above
        // is all blanks and must therefore be left out, not sent empty.
        const QJsonObject expected {{"callback_number", "+52 551234 5678"}, {"destination_type", "extension"},
            {"destination_number", "1001"}, {"source_type", "manual"}, {"caller_id_name", "Ana María López"},
            {"scheduled_at", sent}};
        QCOMPARE(created.first().json().toObject(), expected);
        // The list loads again.
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.standIn->requestsTo(callbacksPath).size() > listed + 1, 15000);
    }

    void clearedTimeMeansAsSoonAsPossible()
    {
        open();
        ScheduleCallbackDialog *dialog = openDialogFromCard();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->numberField(), QStringLiteral("5512345678"));
        // The blanks around the name are typed on purpose: the body must carry "Tienda Norte"
        // without them.
        QTest::keyClicks(dialog->nameField(), QStringLiteral("  Tienda Norte "));
        // A time has to be set first, since the button that clears it is visible only while there
        // is one.
        dialog->setWhen(QDateTime(QDate(2026, 5, 4), QTime(9, 5)));
        QVERIFY(dialog->clearWhenButton()->isVisible());
        QTest::mouseClick(dialog->clearWhenButton(), Qt::LeftButton);
        QCOMPARE(dialog->whenRow()->text(), QStringLiteral("Cuándo: Lo antes posible"));
        QVERIFY(!dialog->clearWhenButton()->isVisible());
        QTest::mouseClick(dialog->scheduleButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("Callback programado"), 15000);
        QTRY_COMPARE(creations().size(), 1);
        const auto body = creations().last().json().toObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Tienda Norte"));
        // As soon as possible is expressed by leaving the key out, not by an empty or null time.
        QVERIFY(!body.contains("scheduled_at"));
    }

    void blankNumberCannotBeScheduledAndFailureIsReported()
    {
        open();
        ScheduleCallbackDialog *dialog = openDialogFromCard();
        QVERIFY(dialog);
        // A number of blanks alone counts as none: the click leaves the dialog open.
        QTest::keyClicks(dialog->numberField(), QStringLiteral("   "));
        QTest::mouseClick(dialog->scheduleButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        m_fx.standIn->on("POST", callbacksPath).status(500).json(QJsonObject {});
        // Typed after the three blanks already in the field, and still sent as "55", so the number
        // is trimmed as well.
        QTest::keyClicks(dialog->numberField(), QStringLiteral("55"));
        QTest::mouseClick(dialog->scheduleButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("No se pudo crear el callback"), 15000);
        // Exactly one creation, the refused one, also proves that the earlier click with a blank
        // number sent nothing.
        QTRY_COMPARE(creations().size(), 1);
        const auto body = creations().last().json().toObject();
        QCOMPARE(body.value("callback_number").toString(), QStringLiteral("55"));
    }

    void openedWithANumberPrefillsIt()
    {
        open();
        // Started without waiting for its end, because it would finish only after the dialog is
        // answered, and the test has to do the answering.
        kit::fireAndForget(scheduleCallback(m_card, m_fx.container.get(), QStringLiteral("+525598765432")));
        ScheduleCallbackDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = ScheduleCallbackDialog::openIn(m_fx.window.get())) != nullptr);
        QCOMPARE(dialog->numberField()->text(), QStringLiteral("+525598765432"));
        // The number is already filled in, so the cursor goes to the next field.
        QTRY_VERIFY(dialog->nameField()->hasFocus());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!ScheduleCallbackDialog::openIn(m_fx.window.get()));
        QVERIFY(m_fx.messages().isEmpty());
    }

    void dateThenTimePicking()
    {
        open();
        ScheduleCallbackDialog *dialog = openDialogFromCard();
        QVERIFY(dialog);
        const QDate tomorrow = QDate::currentDate().addDays(1);

        // A date, then a cancelled time: the choice stays as it was (none).
        QTest::mouseClick(dialog->whenRow(), Qt::LeftButton);
        QDialog *dateStep = picker("callbackDatePicker");
        QVERIFY(dateStep);
        auto *calendar = dateStep->findChild<QCalendarWidget *>();
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        // 2592000 seconds are 30 days, the furthest ahead that a callback can be scheduled in the
        // calendar.
        QCOMPARE(calendar->maximumDate(), QDateTime::currentDateTime().addSecs(2592000).date());
        calendar->setSelectedDate(tomorrow);
        dateStep->accept();
        QDialog *timeStep = picker("callbackTimePicker");
        QVERIFY(timeStep);
        timeStep->reject();
        QTRY_VERIFY(!timeStep->isVisible());
        // One more turn of the event loop lets whatever follows the closed picker run before the
        // choice is looked at.
        QTest::qWait(0);
        // The accepted date alone is not kept: a choice exists only once both steps are accepted.
        QVERIFY(!dialog->when());

        // Both steps chosen: the local date and time with zero seconds.
        QTest::mouseClick(dialog->whenRow(), Qt::LeftButton);
        dateStep = picker("callbackDatePicker");
        QVERIFY(dateStep);
        dateStep->findChild<QCalendarWidget *>()->setSelectedDate(tomorrow);
        dateStep->accept();
        QTRY_VERIFY((timeStep = picker("callbackTimePicker")) != nullptr);
        timeStep->findChild<QTimeEdit *>()->setTime(QTime(15, 30));
        timeStep->accept();
        QTRY_VERIFY(dialog->when().has_value());
        // The picked time goes in with zero seconds, in the local zone, just as setWhen() receives
        // it in the other tests.
        QCOMPARE(*dialog->when(), QDateTime(tomorrow, QTime(15, 30, 0)));
        QCOMPARE(dialog->whenRow()->text(), QStringLiteral("Cuándo: ") + tomorrow.toString(QStringLiteral("dd/MM")) + " 15:30");
        test::snapshot(dialog, QStringLiteral("contactcenter/schedule-callback-light"));
    }

    void withoutExtensionNoDialog()
    {
        // The second argument gives a session without an extension, and the card then answers the
        // click with a message instead of the dialog.
        open(ContactCenterFixture::agent({QStringLiteral("callback:view")}, false));
        QTest::mouseClick(m_card->newButton(), Qt::LeftButton);
        QTRY_COMPARE(m_fx.message(), QStringLiteral("Necesitas una extensión activa para crear un callback"));
        // Checked after the message has appeared, when the click has been handled and a dialog
        // would already be due.
        QVERIFY(!ScheduleCallbackDialog::openIn(m_fx.window.get()));
    }

    void cardStates()
    {
        // Without the permission the card takes no space, though the list would load.
        open(ContactCenterFixture::agent({QStringLiteral("presence:update")}));
        QTRY_VERIFY(!m_card->isVisible());
        // A second card is needed under another session, so the fixture is restarted inside the
        // test, as cleanup() and init() do between tests. open() then replaces the old card
        // pointer.
        m_fx.stop();
        QVERIFY(m_fx.start());

        m_fx.standIn->on("GET", callbacksPath).status(500).json(QJsonObject {});
        open();
        QTRY_VERIFY_WITH_TIMEOUT(m_card->findChild<QWidget *>(QStringLiteral("callbacksRetry"))->isVisible(), 15000);
        QCOMPARE(m_card->findChild<QLabel *>(QStringLiteral("callbacksFailure"))->text(),
            QStringLiteral("Error del servidor. Intenta más tarde."));
        // Replaces the failing answer on the same route before the retry is clicked, so that the
        // click leads from the failure to the empty state.
        m_fx.standIn->on("GET", callbacksPath).json(QJsonObject {{"data", QJsonArray {}}});
        QTest::mouseClick(m_card->findChild<QPushButton *>(QStringLiteral("callbacksRetry")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_card->findChild<QWidget *>(QStringLiteral("callbacksEmpty"))->isVisible(), 15000);
        QCOMPARE(m_card->findChild<QLabel *>(QStringLiteral("callbacksEmpty"))->text(),
            QStringLiteral("No tienes callbacks pendientes."));
    }
};

QTEST_MAIN(TestCallbacks)
#include "tst_callbacks.moc"
