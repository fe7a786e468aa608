#include <QTest>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/session_scoped_caches.h"
#include "features/email/email_detail.h"
#include "features/email/email_fixture.h"
#include "features/sms/sms_dialogs.h"
#include "features/sms/sms_text.h"
#include "features/sms/sms_view.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/state_views.h"
#include "support/platform_demo.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <ctime>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// The list and the dashboard counts share this path. The counts can be told apart by their query,
// limit=1, so a request total for it covers both kinds.
const QString kMessages = QStringLiteral("/api/v1/sms/messages");
const QString kSend = QStringLiteral("/api/v1/sms/send");
const QString kBulk = QStringLiteral("/api/v1/sms/send-bulk");
const QString kTemplates = QStringLiteral("/api/v1/sms/templates");

// The signed-in user, as the test decides it.
const kit::StateProvider<std::optional<QString>> testSmsUserProvider {"testSmsUserProvider", QStringLiteral("u-ana")};

// Builds one message as the server would send it. The phone number ends in the last four
// characters of the id, so "a0001" gives "+525512340001" and rows with different endings stay
// distinct. A row that must lack fields is written out by hand instead.
QJsonObject smsJson(const QString &id, const QString &status, const QString &sentAt, double cost = 0.0075)
{
    return QJsonObject {{"id", id}, {"phone_number", "+52551234" + id.right(4)}, {"message", "Mensaje " + id},
        {"status", status}, {"segment_count", 1}, {"cost", cost}, {"sent_at", sentAt}};
}

} // namespace

// Qt Test runs the private slots as tests, except the reserved names: initTestCase runs once, init
// and cleanup run around each test and each data row, and a slot ending in _data supplies the rows
// for its namesake. The helpers above the slots are not tests. They all use the fixture f, so they
// work only between init and cleanup.
class TestSms : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmailFixture> f;

    // The pane is a child of the fixture's host, which owns it, so the pointer is good until
    // cleanup. It must be shown because several tests check isVisible, which is false for a child
    // whose parents or itself are hidden.
    SmsCenter *makeCenter()
    {
        auto *pane = new SmsCenter(&f->host);
        pane->setGeometry(0, 0, 420, 820);
        pane->show();
        return pane;
    }

    // Placed from x = 420, where the list pane ends, and 780 wide, so the two panes together fill
    // the 1200 by 820 area used for the section snapshot.
    SmsDetail *makeDetail()
    {
        auto *pane = new SmsDetail(&f->host);
        pane->setGeometry(420, 0, 780, 820);
        pane->show();
        return pane;
    }

    // Waits until a dialog of the given type exists under the host and returns it. If none appears
    // before the timeout, the test is marked failed and null comes back, so a caller should check
    // the pointer before using it.
    template<typename Dialog>
    Dialog *openedDialog()
    {
        Dialog *dialog = nullptr;
        // On failure QTRY_VERIFY runs a bare return, which does not compile in a function that
        // returns a pointer. The lambda returns void and takes that return; the outer function
        // then goes on to hand back null.
        [&] { QTRY_VERIFY((dialog = f->host.findChild<Dialog *>()) != nullptr); }();
        return dialog;
    }

    // The section with a dialog drawn over its middle, as the agent sees it.
    QString sectionWithDialog(QDialog *dialog, const QString &name)
    {
        // Host and dialog are grabbed separately because the dialog is a window of its own and
        // grabbing the host does not include it. The dark fill goes on before the dialog is drawn,
        // so only the section behind is dimmed.
        QPixmap page = f->host.grab();
        const QPixmap over = dialog->grab();
        QPainter painter(&page);
        painter.fillRect(page.rect(), QColor(0, 0, 0, 90));
        painter.drawPixmap((page.width() - over.width()) / 2, (page.height() - over.height()) / 2, over);
        // The painter has to finish with the pixmap before it is saved.
        painter.end();
        const QString path = snapshotDir() + "/" + name + ".png";
        // Names such as "sms/compose-dark" contain a folder, and saving does not create it. A
        // failed save gives an empty string, which the callers test with isEmpty.
        QDir().mkpath(QFileInfo(path).absolutePath());
        return page.save(path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // Sends carry UTC times; this zone is six hours behind, so local time shows.
        qputenv("TZ", "America/Mexico_City");
        // The C library reads TZ again here. This happens once, before any test converts a time,
        // so conversions do not depend on the zone of the machine.
        tzset();
    }

    // The theme is set to light each time because a test that stops at a failed check never
    // reaches its own reset at the end.
    void init()
    {
        AppTheme::apply(AppBrightness::light);
        // Replaces the session's user key with the value of testSmsUserProvider. Since it is
        // watched, setting that provider in a test acts as signing in, switching user or signing
        // out, with no real login. It starts as "u-ana".
        f = std::make_unique<EmailFixture>(std::vector<kit::Override> {sessionUserKeyProvider.overrideWith(
            [](kit::Ref &ref) { return ref.watch(testSmsUserProvider); })});
        // A failure here makes Qt Test skip the test function, so no test runs without its server.
        QVERIFY(f->env.env.started);
        // Installed before the test body, so routes a test adds later are newer and win over
        // these.
        testsupport::installSmsDemo(f->standIn());
    }
    // Destroys the host with its panes and dialogs, and the container state, so that nothing
    // selected or typed carries over to the next test.
    void cleanup() { f.reset(); }

    // Characters are what a reader sees as one sign, not UTF-16 units: the four-person family is
    // one, and three regional indicators make one flag plus a leftover, so two. Segments are
    // blocks of 160 characters, rounded up with a minimum of one: 160 gives 1, 161 gives 2, and
    // 500 gives 4.
    void charactersAndSegments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("segments");
        QTest::newRow("empty") << "" << 0 << 1;
        QTest::newRow("ascii") << "Hola mundo" << 10 << 1;
        QTest::newRow("accents precomposed") << "canción" << 7 << 1;
        QTest::newRow("combining marks") << QString("e\u0301a\u0308\u0301") << 2 << 1;
        QTest::newRow("emoji with skin tone") << "👍🏽" << 1 << 1;
        QTest::newRow("family joined by ZWJ") << "👨‍👩‍👧‍👦" << 1 << 1;
        QTest::newRow("rainbow flag") << "🏳️‍🌈" << 1 << 1;
        QTest::newRow("two flags") << "🇲🇽🇪🇸" << 2 << 1;
        QTest::newRow("odd regional indicator") << "🇲🇽🇪" << 2 << 1;
        QTest::newRow("keycap") << "1️⃣" << 1 << 1;
        QTest::newRow("ZWJ after a letter joins nothing") << QString("a\u200Db") << 2 << 1;
        QTest::newRow("160") << QString(160, 'a') << 160 << 1;
        QTest::newRow("161") << QString(161, 'a') << 161 << 2;
        QTest::newRow("500") << QString(500, 'a') << 500 << 4;
        QTest::newRow("161 flags") << QStringLiteral("🇲🇽").repeated(161) << 161 << 2;
        QTest::newRow("blanks count") << "  hola  " << 8 << 1;
    }
    void charactersAndSegments()
    {
        QFETCH(QString, text);
        QFETCH(int, characters);
        QFETCH(int, segments);
        QCOMPARE(smsCharacterCount(text), characters);
        // The segment count takes the number of characters, not the text. That is why 161 flags
        // need 2 segments, just like 161 letters, although they hold far more UTF-16 units.
        QCOMPARE(smsSegmentCount(characters), segments);
    }

    // Each row gives the typed text, what the field keeps of it, and the numbers read from that.
    // Commas, semicolons, blanks, tabs and line breaks stay in the field and separate numbers;
    // letters and hyphens are dropped on entry, so "55-12 ab34" becomes "5512 34" and yields two
    // numbers. A repeated number counts once, at its first place.
    void numberParser_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("comma, semicolon, repeat, line break")
            << "5551,5552;5551\n5553" << "5551,5552;5551\n5553" << QStringList {"5551", "5552", "5553"};
        QTest::newRow("leading separators") << ",;, \n 5551" << ",;, \n 5551" << QStringList {"5551"};
        QTest::newRow("letters and hyphens dropped") << "55-12 ab34" << "5512 34" << QStringList {"5512", "34"};
        QTest::newRow("lone plus counts") << "+ 12" << "+ 12" << QStringList {"+", "12"};
        QTest::newRow("nothing") << "ab-" << "" << QStringList {};
        QTest::newRow("tabs and runs of blanks") << "+5255\t\t+5266   +5255" << "+5255\t\t+5266   +5255"
                                                 << QStringList {"+5255", "+5266"};
    }
    void numberParser()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QStringList, numbers);
        SmsCenter *pane = makeCenter();
        pane->bulkButton()->click();
        auto *dialog = openedDialog<SmsBulkDialog>();
        QVERIFY(dialog);
        // Inserted at the cursor like a paste, so the text goes through the field's own filter
        // before it is compared.
        dialog->numbersField()->insertPlainText(typed);
        QCOMPARE(dialog->numbersField()->toPlainText(), field);
        QCOMPARE(dialog->numbers(), numbers);
        const qsizetype n = numbers.size();
        // Zero, one and several have separate wordings. The count is that of distinct numbers:
        // "5551,5552;5551\n5553" has four entries but reads "3 números".
        QCOMPARE(dialog->countLine()->text(), n == 0 ? "Sin números" : n == 1 ? "1 número" : QString("%1 números").arg(n));
        QCOMPARE(dialog->sendButton()->text(), n == 0 ? "Enviar" : n == 1 ? "Enviar a 1" : QString("Enviar a %1").arg(n));
        // The button stays enabled with no numbers at all; the refusal comes on the click, as
        // bulkSendsInOrder checks.
        QVERIFY(dialog->sendButton()->isEnabled());
    }

    void composeCountsFiltersAndSends()
    {
        SmsCenter *pane = makeCenter();
        QTRY_COMPARE(pane->model()->rowCount(), 5);
        // Baseline for the reload check at the end, read once the first list has arrived. A reload
        // makes one list request plus five counts, hence the six added there.
        const int listLoads = f->env.requestsTo(kMessages);
        pane->newButton()->click();
        auto *dialog = openedDialog<SmsComposeDialog>();
        QVERIFY(dialog);
        // An empty message already counts as one segment.
        QCOMPARE(dialog->counter()->text(), "0/500 · 1 segmento");
        // Only digits and "+" get in, typed or pasted.
        QTest::keyClicks(dialog->phoneField(), "ab-");
        QCOMPARE(dialog->phoneField()->text(), "");
        dialog->phoneField()->insert(" +52 55-1234 5678 ");
        QCOMPARE(dialog->phoneField()->text(), "+525512345678");
        dialog->messageField()->setText("  Hola 👨‍👩‍👧  ");
        // Two blanks, four letters, one blank, the family as a single character and two blanks
        // make 10. The counter includes the outer blanks even though they are trimmed when
        // sending.
        QCOMPARE(dialog->counter()->text(), "10/500 · 1 segmento");
        // The counter is translated when it is updated, so the text is set after the change of
        // locale. Spanish has to come back before the send, since the notice is compared in
        // Spanish.
        AppLocalizations::setLocale(QLocale(QLocale::English));
        dialog->messageField()->setText(QString(161, 'x'));
        QCOMPARE(dialog->counter()->text(), "161/500 · 2 segments");
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
        dialog->messageField()->setText("  Hola 👨‍👩‍👧  ");

        dialog->sendButton()->click();
        QTRY_COMPARE(f->notice(), "SMS enviado");
        const auto sent = f->standIn().requestsTo(kSend);
        QCOMPARE(sent.size(), 1);
        // The body holds the filtered phone number and the message without its outer blanks; the
        // joined family emoji must arrive whole.
        QCOMPARE(sent.first().json().toObject(),
            (QJsonObject {{"phone_number", "+525512345678"}, {"message", "Hola 👨‍👩‍👧"}}));
        // The dialog must be gone from the host, not merely hidden, because findChild also finds
        // hidden children.
        QTRY_VERIFY(!f->host.findChild<SmsComposeDialog *>());
        // The list and the counts load again.
        QTRY_VERIFY(f->env.requestsTo(kMessages) >= listLoads + 6);
    }

    void messageHoldsFiveHundredCharacters()
    {
        SmsCenter *pane = makeCenter();
        pane->newButton()->click();
        auto *dialog = openedDialog<SmsComposeDialog>();
        QVERIFY(dialog);
        QPlainTextEdit *edit = dialog->messageField()->edit();
        // A longer paste is cut at 500 flags (1000 UTF-16 units), never inside one.
        edit->insertPlainText(QStringLiteral("🇲🇽").repeated(501));
        QCOMPARE(smsCharacterCount(edit->toPlainText()), 500);
        // Each flag is two regional indicators, and each of those takes two UTF-16 units, so 500
        // flags are 2000 units. The limit of 500 applies to visible characters, not to the length
        // of the string.
        QCOMPARE(edit->toPlainText().size(), 2000);
        QCOMPARE(dialog->counter()->text(), "500/500 · 4 segmentos");
        // Full: more typing is refused, the text stays as it was.
        QTest::keyClicks(edit, "ab");
        QCOMPARE(edit->toPlainText(), QStringLiteral("🇲🇽").repeated(500));
    }

    // Either field alone is enough to stop the send. The second row shows that a message of blanks
    // counts as empty.
    void emptyFieldsSendNothing_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("message");
        QTest::newRow("no phone") << "" << "Hola";
        QTest::newRow("blank message") << "5551" << "   ";
    }
    void emptyFieldsSendNothing()
    {
        QFETCH(QString, phone);
        QFETCH(QString, message);
        // Opens the dialog straight on the host, with no list pane, so the test depends only on
        // the dialog's own checks.
        showSmsCompose(&f->host);
        auto *dialog = openedDialog<SmsComposeDialog>();
        dialog->phoneField()->setText(phone);
        dialog->messageField()->setText(message);
        dialog->sendButton()->click(); // refused at once, before any request
        QVERIFY(!dialog->isSending());
        // The refusal raises no notice either, unlike the bulk dialog, which says that a number is
        // missing.
        QCOMPARE(f->notice(), QString());
        QCOMPARE(f->env.requestsTo(kSend), 0);
    }

    // After a server error the dialog must stay open with its fields intact, so the user can send
    // again without retyping. Both dialogs follow this rule but have their own path and notice
    // text.
    void failedSendsKeepTheDialog_data()
    {
        QTest::addColumn<bool>("bulk");
        QTest::newRow("single") << false;
        QTest::newRow("bulk") << true;
    }
    void failedSendsKeepTheDialog()
    {
        QFETCH(bool, bulk);
        // Registered after the demo routes, so this 500 answers in place of the demo's success.
        f->standIn().on("POST", bulk ? kBulk : kSend).status(500).json(QJsonObject {{"message", "proveedor caído"}});
        QDialog *dialog = nullptr;
        if (bulk) {
            showSmsBulk(&f->host);
            auto *bulkDialog = openedDialog<SmsBulkDialog>();
            bulkDialog->numbersField()->setPlainText("5551\n5552");
            bulkDialog->messageField()->setText("Aviso");
            bulkDialog->sendButton()->click();
            QVERIFY(!bulkDialog->sendButton()->isEnabled()); // busy while the request runs
            QTRY_COMPARE(f->notice(), "No se pudo completar el envío masivo");
            // Waited for separately from the notice, so the test does not rely on which of the two
            // comes first.
            QTRY_VERIFY(bulkDialog->sendButton()->isEnabled());
            QCOMPARE(bulkDialog->numbersField()->toPlainText(), "5551\n5552");
            QCOMPARE(bulkDialog->messageField()->text(), "Aviso");
            dialog = bulkDialog;
        } else {
            showSmsCompose(&f->host);
            auto *compose = openedDialog<SmsComposeDialog>();
            compose->phoneField()->setText("5551");
            compose->messageField()->setText("Aviso");
            compose->sendButton()->click();
            // Checked right after the click, before the event loop can deliver the answer: the
            // dialog cannot be cancelled while its request is running.
            QVERIFY(!compose->cancelButton()->isEnabled());
            QTRY_COMPARE(f->notice(), "No se pudo enviar el SMS");
            QTRY_VERIFY(compose->sendButton()->isEnabled());
            QCOMPARE(compose->phoneField()->text(), "5551");
            QCOMPARE(compose->messageField()->text(), "Aviso");
            dialog = compose;
        }
        QVERIFY(dialog->isVisible());
    }

    void bulkSendsInOrder()
    {
        showSmsBulk(&f->host);
        auto *dialog = openedDialog<SmsBulkDialog>();
        dialog->messageField()->setText("Aviso importante");
        dialog->sendButton()->click();
        // Without numbers the click ends in a notice and no request. The same dialog is then used
        // again, which shows that the refusal leaves it usable.
        QTRY_COMPARE(f->notice(), "Agrega al menos un número.");
        QCOMPARE(f->env.requestsTo(kBulk), 0);

        // Four entries with three separators and one repeat. The request must carry +5255, +5266
        // and +5277 in the order typed, and the notice reports 3.
        dialog->numbersField()->setPlainText("+5255,+5266;+5255\n+5277");
        dialog->sendButton()->click();
        QTRY_COMPARE(f->notice(), "Envío masivo encolado (3)");
        QCOMPARE(f->standIn().requestsTo(kBulk).first().json().toObject(),
            (QJsonObject {{"phone_numbers", QJsonArray {"+5255", "+5266", "+5277"}}, {"message", "Aviso importante"}}));
    }

    void templateSheetFillsTheMessage()
    {
        showSmsCompose(&f->host);
        auto *dialog = openedDialog<SmsComposeDialog>();
        // A draft that the chosen template must replace, not extend.
        dialog->messageField()->setText("borrador");

        dialog->messageField()->templateButton()->click();
        auto *sheet = openedDialog<SmsTemplateSheet>();
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->list()->count(), 3); // the inactive one is left out
        QCOMPARE(sheet->list()->item(1)->data(Qt::AccessibleTextRole).toString(), "Pedido en camino");
        QVERIFY(!snapshot(sheet, "sms/template-sheet").isEmpty());
        // Item views receive mouse events on their viewport, and visualItemRect is in viewport
        // coordinates, so the click goes there and not to the list itself.
        QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {},
            sheet->list()->visualItemRect(sheet->list()->item(1)).center());
        QTRY_COMPARE(dialog->messageField()->text(),
            "Tu pedido va en camino y llegará mañana. Síguelo en https://envios.example/s");

        // The closed sheet drops the templates, so every opening loads them again; dismissing leaves the message.
        QTRY_VERIFY(!f->container().contains(smsTemplatesProvider));
        dialog->messageField()->templateButton()->click();
        // Looked up again because the first sheet was closed and its pointer may no longer be
        // used.
        QTRY_VERIFY((sheet = f->host.findChild<SmsTemplateSheet *>()) != nullptr
            && sheet->isVisible());
        QTRY_COMPARE(sheet->list()->count(), 3);
        sheet->reject();
        QTRY_VERIFY(!f->host.findChild<SmsTemplateSheet *>());
        QCOMPARE(dialog->messageField()->text(),
            "Tu pedido va en camino y llegará mañana. Síguelo en https://envios.example/s");
        QCOMPARE(f->env.requestsTo(kTemplates), 2);
    }

    void templateSheetStates()
    {
        // Newest first: a failure, then an empty list.
        f->standIn().on("GET", kTemplates).json(QJsonObject {{"data", QJsonArray {}}}).times(1);
        f->standIn().on("GET", kTemplates).status(500).json(QJsonObject {}).times(1);
        // A QPointer turns null when its object is destroyed, which lets the last check prove that
        // dismissing the sheet also deletes it.
        QPointer<SmsTemplateSheet> sheet;
        auto pick = pickSmsTemplate(&f->host);
        QTRY_VERIFY((sheet = f->host.findChild<SmsTemplateSheet *>()) != nullptr);
        QTRY_COMPARE(sheet->asyncView()->page(), AsyncView::Page::failure);
        sheet->asyncView()->retryButton()->click();
        QTRY_VERIFY(sheet->emptyView()->isVisible());
        sheet->reject();
        QTRY_VERIFY(sheet.isNull());
    }

    void dashboardListAndDetail_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void dashboardListAndDetail()
    {
        QFETCH(bool, dark);
        AppTheme::apply(dark ? AppBrightness::dark : AppBrightness::light);
        SmsCenter *center = makeCenter();
        SmsDetail *detail = makeDetail();
        // Attached before the rows are awaited, so it checks the model's signals and indexes
        // during loading and selection too. In this mode a breach is reported as a test failure.
        QAbstractItemModelTester tester(center->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(center->model()->rowCount(), 5);
        QTRY_VERIFY(!center->dashboard()->isLoading());
        // Total 5, delivered 1, failed 1; today's count depends on the hour the test runs at.
        QVERIFY(center->dashboard()->card(0)->valueLabel()->text().toInt() <= 2);
        QCOMPARE(center->dashboard()->card(2)->valueLabel()->text(), "5");
        QCOMPARE(center->dashboard()->card(3)->valueLabel()->text(), "1");
        QCOMPARE(center->dashboard()->card(4)->valueLabel()->text(), "1");
        // With nothing selected, the detail pane shows its empty view instead of blank labels.
        QVERIFY(detail->emptyView()->isVisible());

        // The selection travels through shared state: choosing a row in one pane fills the other,
        // and the model marks the same row through SelectedRole.
        center->selectRow(0);
        QTRY_VERIFY(detail->phoneLabel()->isVisible());
        QCOMPARE(detail->phoneLabel()->text(), "+525512345678");
        QCOMPARE(detail->statusChip()->text(), "Entregado");
        QCOMPARE(detail->costPill()->text().contains("$0.0075"), true);
        QCOMPARE(center->model()->index(0).data(SmsListModel::SelectedRole).toBool(), true);
        const QString name = dark ? "sms/section-dark" : "sms/section-light";
        QVERIFY(!snapshot(&f->host, name, QSize(1200, 820)).isEmpty());

        center->newButton()->click();
        auto *dialog = openedDialog<SmsComposeDialog>();
        dialog->phoneField()->setText("+525512345678");
        dialog->messageField()->setText("Hola Lucía, tu pedido llega mañana 🚚🇲🇽");
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!sectionWithDialog(dialog, dark ? "sms/compose-dark" : "sms/compose-light").isEmpty());
        // Dismissed before the bulk dialog opens, so that only one dialog is in use for each
        // picture.
        dialog->reject();
        showSmsBulk(&f->host);
        auto *bulk = openedDialog<SmsBulkDialog>();
        bulk->numbersField()->setPlainText("+525512345678, +525598765432\n+525511112222");
        bulk->messageField()->setText("Aviso: mañana no hay servicio de 9:00 a 11:00.");
        QTRY_VERIFY(bulk->isVisible());
        QVERIFY(!sectionWithDialog(bulk, dark ? "sms/bulk-dark" : "sms/bulk-light").isEmpty());
        bulk->reject();
        AppTheme::apply(AppBrightness::light);
    }

    void rowsAndDetailTexts()
    {
        // Taken once and used for both the answers and the expected texts, so the two cannot
        // differ because the clock moved on between them.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // This route ignores the query, so the counts get the same answer as the list. The third
        // row has neither status, cost nor time, to exercise the defaults.
        f->standIn().on("GET", kMessages)
            .json(QJsonObject {{"total", 3},
                {"data", QJsonArray {smsJson("a0001", "DELIVERED", now.toString(Qt::ISODate), 1),
                             smsJson("a0002", "sent", now.addDays(-1).toString(Qt::ISODate), 0),
                             QJsonObject {{"id", "a0003"}, {"phone_number", "5551"}, {"message", "sin hora"}}}}});
        SmsCenter *center = makeCenter();
        SmsDetail *detail = makeDetail();
        QTRY_COMPARE(center->model()->rowCount(), 3);
        // Capitals are not a known status; a missing time gives empty texts; yesterday shows day and month.
        QCOMPARE(smsStatusLook("DELIVERED").label, "Pendiente");
        QCOMPARE(smsStatusLook("DELIVERED").colour, AppColors::textFaint());
        QCOMPARE(center->model()->index(0).data(SmsListModel::TimeRole).toString(),
            now.toLocalTime().toString("HH:mm"));
        QCOMPARE(center->model()->index(1).data(SmsListModel::TimeRole).toString(),
            now.addDays(-1).toLocalTime().toString("dd/MM HH:mm"));
        QCOMPARE(center->model()->index(2).data(SmsListModel::TimeRole).toString(), "");
        center->selectRow(0);
        // Costs have four decimals: 1 reads "$1.0000", and the row without a cost reads "$0.0000".
        QTRY_COMPARE(detail->costPill()->text().contains("$1.0000"), true);
        center->selectRow(2);
        QTRY_COMPARE(detail->timeLabel()->text(), "");
        QVERIFY(detail->costPill()->text().contains("$0.0000"));
        QCOMPARE(detail->statusChip()->text(), "Pendiente");
    }

    // Covers the conversion from the time sent by the server to local time, six hours behind UTC:
    // 18:40Z becomes 12:40, and 02:05Z on 4 November falls on the 3rd at 20:05. A time with its
    // own -06:00 offset keeps its hour.
    void timesShowInLocalTime_data()
    {
        QTest::addColumn<QString>("sentAt");
        QTest::addColumn<QString>("full");
        QTest::newRow("UTC evening is local noon") << "2025-11-03T18:40:00Z" << "03/11/2025 · 12:40";
        QTest::newRow("UTC early morning is the local day before") << "2025-11-04T02:05:00Z" << "03/11/2025 · 20:05";
        QTest::newRow("explicit offset") << "2025-11-03T18:40:00-06:00" << "03/11/2025 · 18:40";
    }
    void timesShowInLocalTime()
    {
        QFETCH(QString, sentAt);
        QFETCH(QString, full);
        const SmsMessage message = SmsMessage::fromJson(QJsonObject {{"sent_at", sentAt}});
        QCOMPARE(fmtSmsFull(message.sentAt), full);
        // The second argument is the moment taken as now. Three days later the first row reads
        // "03/11 12:40"; with now on the same day, as in the next check, only "12:40" is left.
        QCOMPARE(fmtSmsTime(message.sentAt, message.sentAt->addDays(3)), full.left(5) + " " + full.right(5));
        QCOMPARE(fmtSmsTime(message.sentAt, *message.sentAt), full.right(5));
        QCOMPARE(fmtSmsCost(0.0075), "$0.0075");
    }

    // Counts that could not be loaded must not pass for real zeros: the cards are hidden and a
    // note takes their place, while the list goes on working by itself.
    void failedCountsAreSaidNotZeroed()
    {
        // The five counts fail, the list does not.
        f->standIn().on("GET", kMessages).handler([](const testsupport::StandInRequest &request) {
            // Only the count requests ask for limit=1, so this fails them and lets the list
            // request through.
            if (request.queryValue("limit") == "1") {
                return testsupport::StandInResponse::json(QJsonObject {}, 500);
            }
            return testsupport::StandInResponse::json(
                QJsonObject {{"data", QJsonArray {smsJson("b0001", "sent", "2025-11-03T18:40:00Z")}}, {"total", 1}});
        });
        SmsCenter *center = makeCenter();
        QTRY_COMPARE(center->model()->rowCount(), 1);
        QTRY_VERIFY(center->dashboard()->failureNote()->isVisible());
        QCOMPARE(center->dashboard()->failureNote()->text(),
            "No se pudieron cargar los conteos. Usa Actualizar para reintentar.");
        QVERIFY(!center->dashboard()->card(0)->isVisible());
        // The refresh button loads them again.
        f->standIn().clearRoutes();
        testsupport::installSmsDemo(f->standIn());
        center->refreshButton()->click();
        QTRY_VERIFY(center->dashboard()->card(0)->isVisible());
    }

    void emptyAndFailedList()
    {
        f->standIn().on("GET", kMessages).json(QJsonObject {{"data", QJsonArray {}}, {"total", 0}});
        SmsCenter *center = makeCenter();
        QTRY_VERIFY(center->emptyView()->isVisible());
        // Newer than the empty answer above, so the refresh gets the 503. The pane must then show
        // the failure page and not keep the empty view.
        f->standIn().on("GET", kMessages).status(503).json(QJsonObject {});
        center->refreshButton()->click();
        QTRY_COMPARE(center->asyncView()->page(), AsyncView::Page::failure);
        // This answer has no total and its time is an empty string; the row must still be listed
        // after the retry.
        f->standIn().on("GET", kMessages).json(QJsonObject {{"data", QJsonArray {smsJson("c0001", "sent", "")}}});
        center->asyncView()->retryButton()->click();
        QTRY_COMPARE(center->model()->rowCount(), 1);
    }

    void selectionsClearedWhenTheUserChanges()
    {
        SmsCenter *center = makeCenter();
        SmsDetail *detail = makeDetail();
        QTRY_COMPARE(center->model()->rowCount(), 5);
        center->selectRow(1);
        QTRY_VERIFY(detail->phoneLabel()->isVisible());
        // The e-mail selection is set directly in the container, with no e-mail pane, to show that
        // the clearing reaches beyond the SMS screens.
        f->container().set(selectedEmailProvider, std::optional<EmailMessage>(EmailMessage {.id = "m1"}));

        // Another user signs in: neither the SMS nor the e-mail of the previous one is shown.
        f->container().set(testSmsUserProvider, std::optional<QString>(QStringLiteral("u-luis")));
        clearSessionScopedCaches(f->container());
        // Read without waiting: both selections must be gone as soon as the call returns. Only the
        // widgets below are given time to follow.
        QVERIFY(!f->container().read(selectedSmsProvider).has_value());
        QVERIFY(!f->container().read(selectedEmailProvider).has_value());
        QTRY_VERIFY(detail->emptyView()->isVisible());
        QTRY_COMPARE(center->model()->index(1).data(SmsListModel::SelectedRole).toBool(), false);

        // Signing out clears it too; a token refresh of the same user does not.
        center->selectRow(0);
        QTRY_VERIFY(f->container().read(selectedSmsProvider).has_value());
        // Setting the same user again stands for the token refresh. The value does not change, so
        // the selection must survive.
        f->container().set(testSmsUserProvider, std::optional<QString>(QStringLiteral("u-luis")));
        QVERIFY(f->container().read(selectedSmsProvider).has_value());
        // An empty user means signed out. Here clearSessionScopedCaches is not called, so the
        // selection has to drop through its dependence on the user key alone.
        f->container().set(testSmsUserProvider, std::optional<QString>());
        QVERIFY(!f->container().read(selectedSmsProvider).has_value());
    }
};

// Supplies main with an application object and runs the slots. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(TestSms)
#include "tst_sms.moc"
