#include <QTest>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSignalSpy>

#include "call_screens_fixture.h"
#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/call/wrap_up_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace tervanis;

namespace {

const QString kKnownNumber = QStringLiteral("+525598765432"); // a CRM contact on the stand-in
const QString kUnknownNumber = QStringLiteral("+15550000000");
const QString kDisposition = QStringLiteral("/api/v1/pbx/cdr/disposition");
const QString kNotes = QStringLiteral("/api/v1/crm/notes");
// This path is the beginning of kDisposition, so the two can be told apart by the whole path
// alone.
const QString kCdr = QStringLiteral("/api/v1/pbx/cdr");

} // namespace

// The wrap-up dialog against the platform stand-in: what it sends, and what it tells the agent.
class TestWrapUpDialog : public QObject
{
    Q_OBJECT

    test::CallScreensFixture m_fx;
    // Raised however the wait ends: by saving, Skip, the close button or the loss of the window.
    // Tests therefore check the message or the requests as well.
    bool m_closed = false;

    // Passing std::nullopt stands for an agent without an extension id. The result may be null, so
    // callers check it first.
    WrapUpDialog *open(const QString &number, std::optional<QString> extensionId = QStringLiteral("ext-9"))
    {
        m_fx.makeContainer({currentExtensionIdProvider.overrideWithValue(extensionId)});
        m_fx.window->show();
        m_closed = false;
        // The number is taken by value, so the coroutine's frame owns a copy; a reference could
        // dangle once open() has returned.
        [](kit::ProviderContainer *container, QWidget *window, QString n, bool *closed) -> QCoro::Task<> {
            co_await showWrapUpDialog(container, window, n);
            *closed = true;
        }(m_fx.container.get(), m_fx.window.get(), number, &m_closed);
        // Looked up without waiting: the coroutine starts running at the call, so the dialog has
        // to be there by its first suspension.
        WrapUpDialog *dialog = WrapUpDialog::openIn(m_fx.window.get());
        if (dialog) {
            // The catalogue and the CRM lookup have answered.
            QTest::qWaitFor(
                [dialog] { return dialog->dispositionField()->currentWidget() == dialog->dispositionBox(); });
            QTest::qWaitFor([this] { return !m_fx.container->read(crmScreenPopProvider(kKnownNumber)).isLoading(); });
            QCoreApplication::processEvents();
        }
        return dialog;
    }

    int count(const QString &path) const { return int(m_fx.standIn->requestsTo(path).size()); }
    // QList::last() needs a non-empty list, so call this where a request to the path must already
    // have been made.
    QJsonObject lastBody(const QString &path) const { return m_fx.standIn->requestsTo(path).last().json().toObject(); }

private Q_SLOTS:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }
    // A failure here makes Qt Test skip the test function, so no test runs without its server.
    void init() { QVERIFY2(m_fx.startStandIn(), qPrintable(m_fx.standIn->errorString())); }
    void cleanup() { m_fx.stop(); }

    void showsTheContactAndTheCatalogue()
    {
        WrapUpDialog *dialog = open(kKnownNumber);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Cierre de llamada"));
        // Retried because the name takes the number's place only when the CRM lookup has answered.
        QTRY_COMPARE(dialog->subjectLabel()->text(), QStringLiteral("Carla Méndez"));
        QCOMPARE(dialog->noteCaption()->text(), QStringLiteral("NOTA"));
        QComboBox *box = dialog->dispositionBox();
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(0), QStringLiteral("Resuelto"));
        // The text is what the agent reads; the item data holds the code that is sent.
        QCOMPARE(box->itemData(1).toString(), QStringLiteral("callback"));
        // Nothing is picked in advance, so an untouched dialog has no disposition to file.
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->placeholderText(), QStringLiteral("Selecciona una tipificación"));
    }

    void unknownNumberIsDispositionOnly()
    {
        WrapUpDialog *dialog = open(kUnknownNumber);
        QVERIFY(dialog);
        // Without a CRM contact the number itself is the subject, and the caption tells the agent
        // that a note has no contact to go to.
        QCOMPARE(dialog->subjectLabel()->text(), kUnknownNumber);
        QCOMPARE(dialog->noteCaption()->text(), QStringLiteral("NOTA (sin contacto CRM — solo tipificación)"));
    }

    void catalogueFailureLeavesTheNote()
    {
        // Must be registered before the dialog opens, because the dialog asks for the catalogue as
        // it loads.
        m_fx.standIn->on("GET", "/api/v1/contact-center/dispositions").status(500).json(QJsonObject {});
        // Opened by hand rather than with open(), which waits for the drop-down to appear; here
        // the failure label takes its place, and that wait would run to its timeout.
        m_fx.makeContainer(
            {currentExtensionIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ext-9")))});
        m_fx.window->show();
        [](kit::ProviderContainer *c, QWidget *w) -> QCoro::Task<> { co_await showWrapUpDialog(c, w, kKnownNumber); }(
                                                      m_fx.container.get(), m_fx.window.get());
        WrapUpDialog *dialog = WrapUpDialog::openIn(m_fx.window.get());
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->dispositionField()->currentWidget(), dialog->catalogFailedLabel());
        QCOMPARE(
            dialog->catalogFailedLabel()->text(), QStringLiteral("No se pudo cargar el catálogo de tipificación."));
        // The plain caption shows that the contact is known. The note request carries the
        // contact's id, so saving has to wait for it.
        QTRY_COMPARE(dialog->noteCaption()->text(), QStringLiteral("NOTA"));
        dialog->noteField()->setPlainText(QStringLiteral("Pidió factura"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // The message marks the end of the save here, as this coroutine sets no flag.
        QTRY_COMPARE(m_fx.message(), QStringLiteral("Cierre de llamada guardado"));
        QCOMPARE(count(kNotes), 1);
        QCOMPARE(count(kDisposition), 0);
    }

    void savesDispositionThenNote()
    {
        WrapUpDialog *dialog = open(kKnownNumber);
        QVERIFY(dialog);
        dialog->selectCode(QStringLiteral("resolved"));
        // The surrounding spaces must be gone in both places the note is sent to: the
        // disposition's "notes" and the content of the CRM note.
        dialog->noteField()->setPlainText(QStringLiteral("  Cliente satisfecho  "));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(m_closed);
        QCOMPARE(m_fx.message(), QStringLiteral("Cierre de llamada guardado"));

        const testsupport::StandInRequest cdr = m_fx.standIn->requestsTo(kCdr).last();
        // The record is asked for by extension id with a limit of one, and its call id is what the
        // disposition is filed under.
        QCOMPARE(cdr.queryValue(QStringLiteral("extension_id")), QStringLiteral("ext-9"));
        QCOMPARE(cdr.queryValue(QStringLiteral("limit")), QStringLiteral("1"));
        QCOMPARE(lastBody(kDisposition),
            (QJsonObject {
                {"call_id", "1765899975.1"}, {"disposition", "resolved"}, {"notes", "Cliente satisfecho"}}));
        QCOMPARE(lastBody(kNotes),
            (QJsonObject {{"entity_type", "contact"}, {"entity_id", "crm-77"}, {"content", "Cliente satisfecho"}}));
        // The disposition is filed before the note.
        const QList<testsupport::StandInRequest> all = m_fx.standIn->requests();
        int dispositionAt = -1;
        int noteAt = -1;
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).path == kDisposition) {
                dispositionAt = i;
            } else if (all.at(i).path == kNotes) {
                noteAt = i;
            }
        }
        // Both positions start at -1, so this fails too if either request is missing: with a
        // disposition at 4 and no note, 4 < -1 is false.
        QVERIFY(dispositionAt >= 0 && dispositionAt < noteAt);
    }

    void nothingChosenSendsNothing()
    {
        WrapUpDialog *dialog = open(kKnownNumber);
        QVERIFY(dialog);
        // Drops the requests made while opening, so the counts below belong to the save alone.
        m_fx.standIn->clearRequests();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(m_closed);
        QCOMPARE(m_fx.message(), QStringLiteral("Cierre de llamada guardado"));
        // With nothing to file, not even the call record is looked up, yet the agent is still told
        // that the wrap-up was saved.
        QCOMPARE(count(kDisposition) + count(kNotes) + count(kCdr), 0);
    }

    void blankNoteIsNotSent()
    {
        WrapUpDialog *dialog = open(kKnownNumber);
        QVERIFY(dialog);
        dialog->selectCode(QStringLiteral("callback"));
        dialog->noteField()->setPlainText(QStringLiteral("   \n "));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(m_closed);
        // The objects are compared whole, so a "notes" key with an empty text would fail. Spaces
        // and a line break count as no note.
        QCOMPARE(lastBody(kDisposition), (QJsonObject {{"call_id", "1765899975.1"}, {"disposition", "callback"}}));
        QCOMPARE(count(kNotes), 0);
    }

    // A chosen disposition that was not filed is never reported as saved: the dialog stays for a retry.
    void unsavedDispositionKeepsTheDialog_data()
    {
        // failingRoute names the route that answers 500 once. cdrAnswer replaces one call record
        // answer if it is an object; a default QJsonValue is null and changes nothing.
        QTest::addColumn<bool>("noExtension");
        QTest::addColumn<QString>("failingRoute");
        QTest::addColumn<QJsonValue>("cdrAnswer");
        QTest::newRow("no extension id") << true << QString() << QJsonValue();
        QTest::newRow("no call record") << false << QString() << QJsonValue(QJsonObject {{"cdrs", QJsonArray {}}});
        QTest::newRow("call record lookup fails") << false << kCdr << QJsonValue();
        QTest::newRow("disposition refused") << false << kDisposition << QJsonValue();
        // The one row in which the disposition has already gone through when the save fails, so
        // the retry must send just the note.
        QTest::newRow("note refused after the disposition") << false << kNotes << QJsonValue();
    }
    void unsavedDispositionKeepsTheDialog()
    {
        QFETCH(bool, noExtension);
        QFETCH(QString, failingRoute);
        QFETCH(QJsonValue, cdrAnswer);
        if (!failingRoute.isEmpty()) {
            // The call record is read with GET and the other two routes take POST. times(1) uses
            // the failure up on the first save, so the retry gets the normal answer.
            m_fx.standIn->on(failingRoute == kCdr ? "GET" : "POST", failingRoute)
                .times(1)
                .status(500)
                .json(QJsonObject {});
        }
        if (cdrAnswer.isObject()) {
            m_fx.standIn->on("GET", kCdr).times(1).json(cdrAnswer);
        }
        WrapUpDialog *dialog
            = open(kKnownNumber, noExtension ? std::nullopt : std::optional<QString>(QStringLiteral("ext-9")));
        QVERIFY(dialog);
        dialog->selectCode(QStringLiteral("resolved"));
        dialog->noteField()->setPlainText(QStringLiteral("Llamar el lunes"));
        // Connected before the click, so a save that fails at once is still counted.
        QSignalSpy finished(dialog, &WrapUpDialog::saveFinished);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(m_fx.message(), QStringLiteral("No se pudo guardar el cierre"));
        QVERIFY(!m_closed);
        // The locks set for saving must be lifted again, or the agent could not retry.
        QVERIFY(!dialog->isSaving());
        QVERIFY(dialog->saveButton()->isEnabled());
        QVERIFY(dialog->noteField()->isEnabled());
        // Without an extension id the save stops before its first request, so even the note stays
        // unsent. A retry would end the same way, so the row finishes here.
        if (noExtension) {
            QCOMPARE(count(kCdr) + count(kDisposition) + count(kNotes), 0);
            return;
        }
        // The retry files what is still missing, once.
        const int filed = count(kDisposition);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(m_closed);
        QCOMPARE(m_fx.message(), QStringLiteral("Cierre de llamada guardado"));
        QCOMPARE(m_fx.standIn->requestsTo(kDisposition).size() - filed, failingRoute == kNotes ? 0 : 1);
        QCOMPARE(lastBody(kNotes).value("content").toString(), QStringLiteral("Llamar el lunes"));
    }

    void controlsAreLockedWhileSaving()
    {
        // The delay of 400 ms keeps the save under way while the controls are checked.
        m_fx.standIn->on("POST", kDisposition)
            .delay(std::chrono::milliseconds(400))
            .json(QJsonObject {{"success", true}});
        WrapUpDialog *dialog = open(kKnownNumber);
        QVERIFY(dialog);
        dialog->selectCode(QStringLiteral("resolved"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Checked without waiting: the lock must be in place when the click returns, or a second
        // click could start another save.
        QVERIFY(dialog->isSaving());
        for (QWidget *control : std::initializer_list<QWidget *> {dialog->closeButton(), dialog->skipButton(),
                 dialog->saveButton(), dialog->dispositionBox(), dialog->noteField()}) {
            QVERIFY(!control->isEnabled());
        }
        // The button gives up its label during the save.
        QVERIFY(dialog->saveButton()->text().isEmpty());
        QTRY_VERIFY(m_closed);
    }

    void barrierWhileSavingClosesAtOnceAndSaysNothing()
    {
        m_fx.standIn->on("POST", kDisposition)
            .delay(std::chrono::milliseconds(400))
            .json(QJsonObject {{"success", true}});
        WrapUpDialog *dialog = open(kKnownNumber);
        QVERIFY(dialog);
        dialog->selectCode(QStringLiteral("resolved"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // A chosen disposition normally holds the dialog open against such a click, but once
        // saving has begun the click is let through.
        QTest::mouseClick(CallModal::openIn(m_fx.window.get()).last(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(m_closed);
        // Closing does not cancel the save. The disposition follows the call record lookup and may
        // be posted after the dialog is gone, hence the retry.
        QTRY_COMPARE(count(kDisposition), 1);
        QCoreApplication::processEvents();
        QVERIFY(m_fx.message().isEmpty());
    }

    void skipAndCloseSendNothing_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::newRow("skip") << true;
        QTest::newRow("close") << false;
    }
    void skipAndCloseSendNothing()
    {
        QFETCH(bool, skip);
        WrapUpDialog *dialog = open(kKnownNumber);
        QVERIFY(dialog);
        // Something is chosen first, so the test shows that leaving discards it instead of filing
        // it.
        dialog->selectCode(QStringLiteral("resolved"));
        m_fx.standIn->clearRequests();
        // The cast gives both branches of the conditional a common type, the button base class.
        QTest::mouseClick(
            skip ? static_cast<QAbstractButton *>(dialog->skipButton()) : dialog->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(m_closed);
        QCOMPARE(m_fx.standIn->requestCount(), 0);
        QVERIFY(m_fx.message().isEmpty());
    }

    // What the agent chose is lost to no stray click on the window behind the dialog, nor to Escape: a picked
    // disposition or a typed note keeps it open, the choice untouched and nothing sent; Skip and × always close it.
    void aChoiceOutlastsAStrayDismissal_data()
    {
        QTest::addColumn<bool>("disposition");
        QTest::addColumn<bool>("note");
        QTest::addColumn<QString>("way"); // "behind" (a click on the window beside the card), "escape", "skip", "close"
        QTest::addColumn<bool>("closes");
        // Four choices times four ways give 16 rows. Skip and close are expected to close in each;
        // the stray ways close just when nothing was chosen, so "neither, escape" closes and "note
        // only, behind" does not.
        const struct {
            const char *name;
            bool disposition;
            bool note;
        } choices[] = {{"disposition only", true, false}, {"note only", false, true}, {"both", true, true},
            {"neither", false, false}};
        for (const auto &choice : choices) {
            const bool chosen = choice.disposition || choice.note;
            for (const char *way : {"behind", "escape", "skip", "close"}) {
                // qstrcmp() compares the characters; == on two const char pointers would compare
                // addresses.
                const bool button = qstrcmp(way, "skip") == 0 || qstrcmp(way, "close") == 0;
                QTest::addRow("%s, %s", choice.name, way)
                    << choice.disposition << choice.note << QString::fromLatin1(way) << (button || !chosen);
            }
        }
    }
    void aChoiceOutlastsAStrayDismissal()
    {
        QFETCH(bool, disposition);
        QFETCH(bool, note);
        QFETCH(QString, way);
        QFETCH(bool, closes);
        WrapUpDialog *dialog = open(kKnownNumber);
        QVERIFY(dialog);
        // QApplication::focusWidget(), used for typing below, is null unless a window of the
        // application is active.
        QApplication::setActiveWindow(m_fx.window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_fx.window.get()));
        QWindow *window = m_fx.window->windowHandle();
        // Clicks through the QWindow, so Qt itself finds the widget under the point, as with a
        // real mouse. Sending the event straight to the widget would hide anything lying on top of
        // it.
        const auto click = [window, this](QWidget *target) {
            QTest::mouseClick(window, Qt::LeftButton, {}, target->mapTo(m_fx.window.get(), target->rect().center()));
        };
        // As the agent does it: typing into the note, then picking the first entry of the drop-down by keyboard.
        if (note) {
            // The text edit takes its mouse events on the viewport. The typing then goes to
            // whatever the click gave focus to.
            click(dialog->noteField()->viewport());
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Llamar el lunes"));
        }
        if (disposition) {
            dialog->dispositionBox()->setFocus();
            // From no selection (-1), Down moves to entry 0, whose code is "resolved".
            QTest::keyClick(window, Qt::Key_Down);
            QCOMPARE(dialog->selectedCode(), std::optional<QString>(QStringLiteral("resolved")));
        }
        QCOMPARE(dialog->noteField()->toPlainText(), note ? QStringLiteral("Llamar el lunes") : QString());
        m_fx.standIn->clearRequests();

        // A guarded pointer, because the dismissal may delete the modal; it then turns null
        // instead of dangling.
        const QPointer<CallModal> modal = CallModal::openIn(m_fx.window.get()).constLast();
        if (way == QLatin1String("behind")) {
            QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (way == QLatin1String("escape")) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else {
            click(way == QLatin1String("skip") ? static_cast<QWidget *>(dialog->skipButton()) : dialog->closeButton());
        }
        if (closes) {
            QTRY_VERIFY(m_closed);
            QVERIFY(!WrapUpDialog::openIn(m_fx.window.get()));
        } else {
            QVERIFY(modal && !modal->isClosed());
            // Lets a close that was merely queued take effect before the flag is checked.
            QCoreApplication::processEvents();
            QVERIFY(!m_closed);
            // The very same dialog must still be there, not a new one opened in its place.
            QCOMPARE(WrapUpDialog::openIn(m_fx.window.get()), dialog);
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->selectedCode(),
                disposition ? std::optional<QString>(QStringLiteral("resolved")) : std::nullopt);
            QCOMPARE(dialog->dispositionBox()->currentIndex(), disposition ? 0 : -1);
            QCOMPARE(dialog->noteField()->toPlainText(), note ? QStringLiteral("Llamar el lunes") : QString());
            // Skip is still the way out.
            click(dialog->skipButton());
            QTRY_VERIFY(m_closed);
        }
        // Reached by both branches, so it also covers the Skip used to leave a dialog that had
        // stayed open.
        QCOMPARE(m_fx.standIn->requestCount(), 0);
        QVERIFY(m_fx.message().isEmpty());
    }

    void windowGoingFirstEndsTheWait()
    {
        // Signing out or closing the application takes the window, and the dialog with it, unanswered: whoever
        // waits for the dialog must still be let go.
        WrapUpDialog *dialog = open(kKnownNumber);
        QVERIFY(dialog);
        m_fx.standIn->clearRequests();
        // Destroys the dialog while the coroutine is still waiting for it, so the dialog pointer
        // must not be used from here on.
        m_fx.window.reset();
        // Allows 15 seconds, more than the default wait of the QTRY macros.
        QTRY_VERIFY_WITH_TIMEOUT(m_closed, 15000);
        QCOMPARE(m_fx.standIn->requestCount(), 0);
    }
};

QTEST_MAIN(TestWrapUpDialog)
#include "tst_wrap_up_dialog.moc"
