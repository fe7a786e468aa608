#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "data/providers/messaging_providers.h"
#include "data/providers/shell_selections.h"
#include "email_fixture.h"
#include "features/email/compose_dialog.h"
#include "features/email/email_center.h"
#include "shared/async_view.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

const QString kInbox = QStringLiteral("/api/v1/email/inbox");
const QString kSent = QStringLiteral("/api/v1/email/mailbox/sent");
const QString kSync = QStringLiteral("/api/v1/email/inbox/sync");

// Rows are addressed by index, so the order matters: 0 is unread with a padded name and an
// attachment, 1 is read with a blank name, 2 is unread and plain.
QJsonArray inboxMessages()
{
    return QJsonArray {mail("m1", "  Ana Pérez ", "ana@acme.com", false, true),
        mail("m2", "   ", "maria.lopez@acme.com", true), mail("m3", "Luis", "luis@acme.com", false)};
}

// Row 0 is read and has two recipients; row 1 is unread and has none, which covers the
// missing-recipient title and the rule that sent mail is never marked.
QJsonArray sentMessages()
{
    return QJsonArray {mail("s1", "Yo", "yo@acme.com", true, false, QJsonArray {"cliente@acme.com", "otro@acme.com"}),
        mail("s2", "Yo", "yo@acme.com", false)};
}

} // namespace

class TestEmailCenter : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmailFixture> f;

    // The pane is created under the fixture's host, so it must not outlive the fixture. It is
    // sized and shown because row rectangles and the isVisible() checks need a real layout.
    EmailCenter *makePane()
    {
        auto *pane = new EmailCenter(&f->host);
        pane->resize(380, 640);
        pane->show();
        return pane;
    }

    static QVariant cell(EmailCenter *pane, int row, int role)
    {
        return pane->model()->index(row).data(role);
    }

    // visualRect() is in viewport coordinates and item views take their mouse events there, so the
    // click goes to the viewport and not to the list. A row that has not loaded has no rectangle;
    // wait for the row count first.
    static void clickRow(EmailCenter *pane, int row)
    {
        QListView *list = pane->listView();
        const QRect rect = list->visualRect(pane->model()->index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void init()
    {
        f = std::make_unique<EmailFixture>();
        QVERIFY(f->env.env.started);
        f->standIn().on("GET", kInbox).json(mailbox(inboxMessages()));
        f->standIn().on("GET", kSent).json(mailbox(sentMessages()));
        // The :id part matches whichever message is opened, while the tests count requests by the
        // concrete path, such as /inbox/m1/read.
        f->standIn().on("POST", "/api/v1/email/inbox/:id/read").json(QJsonObject {});
        f->standIn().on("POST", kSync).json(QJsonObject {});
        f->standIn().on("GET", "/api/v1/email/servers").json(QJsonObject {{"data", QJsonArray {}}});
    }
    void cleanup() { f.reset(); }

    void inboxRows()
    {
        EmailCenter *pane = makePane();
        // Attached before the rows arrive, so the signals the model sends while it fills are
        // checked too, and a broken one fails the test.
        QAbstractItemModelTester tester(pane->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(pane->model()->rowCount(), 3);
        QCOMPARE(pane->asyncView()->page(), AsyncView::Page::data);
        // Unread with a name: trimmed name, highlighted, paper clip.
        QCOMPARE(cell(pane, 0, EmailListModel::TitleRole).toString(), "Ana Pérez");
        QCOMPARE(cell(pane, 0, EmailListModel::SubtitleRole).toString(), "Asunto m1");
        QCOMPARE(cell(pane, 0, EmailListModel::HighlightedRole).toBool(), true);
        QCOMPARE(cell(pane, 0, EmailListModel::AttachmentRole).toBool(), true);
        QCOMPARE(emailInitials(cell(pane, 0, EmailListModel::AvatarLabelRole).toString()), "AP");
        // A blank name shows the address; read, so not highlighted.
        QCOMPARE(cell(pane, 1, EmailListModel::TitleRole).toString(), "maria.lopez@acme.com");
        // The initials of an address come from its name part: maria.lopez gives ML.
        QCOMPARE(emailInitials(cell(pane, 1, EmailListModel::AvatarLabelRole).toString()), "ML");
        QCOMPARE(cell(pane, 1, EmailListModel::HighlightedRole).toBool(), false);
        QCOMPARE(cell(pane, 1, EmailListModel::AttachmentRole).toBool(), false);
        QCOMPARE(cell(pane, 0, EmailListModel::WhenRole).toString(), "01/12 09:30");
        QCOMPARE(pane->listView()->visualRect(pane->model()->index(0)).height(), EmailRowDelegate::rowHeight);
        QVERIFY(!snapshot(&f->host, "email/inbox", QSize(1200, 820)).isEmpty());
    }

    void sentRows()
    {
        // The folder is set before the pane exists; otherwise the pane would load the inbox first
        // and the count of zero inbox requests at the end would fail.
        f->container().set(emailFolderProvider, QStringLiteral("sent"));
        EmailCenter *pane = makePane();
        QTRY_COMPARE(pane->model()->rowCount(), 2);
        // The message has two recipients, but the title and the avatar label name just the first.
        QCOMPARE(cell(pane, 0, EmailListModel::TitleRole).toString(), "Para: cliente@acme.com");
        QCOMPARE(cell(pane, 0, EmailListModel::AvatarLabelRole).toString(), "cliente@acme.com");
        // Without recipients: "?" in the circle and nothing after "To: ".
        QCOMPARE(cell(pane, 1, EmailListModel::TitleRole).toString(), "Para: ");
        QCOMPARE(emailInitials(cell(pane, 1, EmailListModel::AvatarLabelRole).toString()), "?");
        // An unread sent message is never highlighted.
        QCOMPARE(cell(pane, 1, EmailListModel::HighlightedRole).toBool(), false);
        QCOMPARE(f->env.requestsTo(kInbox), 0);
    }

    void emptyFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        QTest::newRow("inbox") << "inbox" << "No hay correos. Usa Sincronizar para traer tu bandeja.";
        QTest::newRow("sent") << "sent" << "No has enviado correos todavía.";
    }
    void emptyFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, text);
        // A later registration for the same method and path takes the place of the reply from
        // init().
        f->standIn().on("GET", kInbox).json(mailbox({}));
        f->standIn().on("GET", kSent).json(mailbox({}));
        f->container().set(emailFolderProvider, folder);
        EmailCenter *pane = makePane();
        // An empty folder is a successful load, so the async view shows its data page, and inside
        // it the empty view stands in for the list.
        QTRY_COMPARE(pane->asyncView()->page(), AsyncView::Page::data);
        QTRY_VERIFY(pane->emptyView()->isVisible());
        QVERIFY(!pane->listView()->isVisible());
        QVERIFY(pane->emptyView()->findChildren<QLabel *>().size() > 0);
        // The hint may sit in any label of the empty view, so one exact match is enough.
        bool found = false;
        for (const QLabel *label : pane->emptyView()->findChildren<QLabel *>()) {
            found = found || label->text() == text;
        }
        QVERIFY(found);
    }

    void openingAnUnreadInboxMessageMarksItRead()
    {
        EmailCenter *pane = makePane();
        QTRY_COMPARE(pane->model()->rowCount(), 3);
        clickRow(pane, 0);
        // Compared without waiting: selection and drill-in are set during the click itself, before
        // the server has answered.
        QCOMPARE(f->container().read(selectedEmailProvider)->id, "m1");
        QCOMPARE(f->container().read(drillInProvider), true);
        QTRY_COMPARE(f->env.requestsTo("/api/v1/email/inbox/m1/read"), 1);
        // The inbox reloads once the mark is through; the held message keeps its flag.
        QTRY_COMPARE(f->env.requestsTo(kInbox), 2);
        QCOMPARE(f->container().read(selectedEmailProvider)->isRead, false);
        QTRY_COMPARE(pane->model()->rowCount(), 3);
        // The selection survives the reload: row 0 is still marked after the second inbox request.
        QCOMPARE(cell(pane, 0, EmailListModel::SelectedRole).toBool(), true);
        QCOMPARE(cell(pane, 1, EmailListModel::SelectedRole).toBool(), false);
    }

    // Each row leaves out one condition for marking: m2 is in the inbox but already read, s2 is
    // unread but in the sent folder.
    void noMarkForReadOrSentMessages_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("id");
        QTest::newRow("read inbox message") << "inbox" << 1 << "m2";
        QTest::newRow("unread sent message") << "sent" << 1 << "s2";
    }
    void noMarkForReadOrSentMessages()
    {
        QFETCH(QString, folder);
        QFETCH(int, row);
        QFETCH(QString, id);
        f->container().set(emailFolderProvider, folder);
        EmailCenter *pane = makePane();
        QTRY_COMPARE(pane->model()->rowCount() > row, true);
        clickRow(pane, row);
        QCOMPARE(f->container().read(selectedEmailProvider)->id, id);
        QCOMPARE(f->container().read(drillInProvider), true);
        // There is no event to wait for when nothing should happen, so a fixed pause gives a stray
        // request time to show up.
        QTest::qWait(100);
        for (const auto &request : f->standIn().requests()) {
            QVERIFY2(!request.path.endsWith("/read"), qPrintable(request.path));
        }
    }

    void failedMarkIsSilent()
    {
        f->standIn().on("POST", "/api/v1/email/inbox/:id/read").status(500).json(QJsonObject {});
        EmailCenter *pane = makePane();
        QTRY_COMPARE(pane->model()->rowCount(), 3);
        clickRow(pane, 2);
        QTRY_COMPARE(f->env.requestsTo("/api/v1/email/inbox/m3/read"), 1);
        QTest::qWait(100);
        // The one request is the first load. A reload follows a successful mark, so a failed one
        // leaves the count at 1.
        QCOMPARE(f->env.requestsTo(kInbox), 1);
        QCOMPARE(f->notice(), QString());
        QCOMPARE(f->container().read(selectedEmailProvider)->id, "m3");
    }

    void tabsSwitchFolderAndClearSelection()
    {
        EmailCenter *pane = makePane();
        QTRY_COMPARE(pane->model()->rowCount(), 3);
        clickRow(pane, 1);
        QVERIFY(f->container().read(selectedEmailProvider).has_value());
        // The current tab too clears the selection.
        pane->tabs()->tab("inbox")->click();
        QVERIFY(!f->container().read(selectedEmailProvider).has_value());
        QCOMPARE(f->container().read(emailFolderProvider), "inbox");

        // Selects again, because the inbox tab has just cleared the selection and the sent tab
        // must be seen to clear one too.
        clickRow(pane, 1);
        pane->tabs()->tab("sent")->click();
        QCOMPARE(f->container().read(emailFolderProvider), "sent");
        QVERIFY(!f->container().read(selectedEmailProvider).has_value());
        // Waits for the id and not for a row count, since the old inbox rows may still be there:
        // row 0 changes from m1 to s1.
        QTRY_COMPARE(cell(pane, 0, EmailListModel::IdRole).toString(), "s1");
        QCOMPARE(pane->tabs()->tab("sent")->property("active").toBool(), true);
        QCOMPARE(pane->tabs()->tab("inbox")->property("active").toBool(), false);
    }

    void syncOnceAndReloadTheInbox()
    {
        // The delay keeps the first sync in flight while the second call and the busy checks run.
        f->standIn().on("POST", kSync).delay(std::chrono::milliseconds(300)).json(QJsonObject {});
        EmailCenter *pane = makePane();
        QTRY_COMPARE(pane->model()->rowCount(), 3);
        pane->syncButton()->sync();
        // Ignored while the first is running, which is why a single sync request is counted below.
        pane->syncButton()->sync();
        QVERIFY(pane->syncButton()->isSyncing());
        QVERIFY(!pane->syncButton()->button()->isEnabled());
        QTRY_COMPARE(f->notice(), "Bandeja sincronizada");
        QCOMPARE(f->env.requestsTo(kSync), 1);
        // One request from the first load plus one after the sync makes 2.
        QTRY_COMPARE(f->env.requestsTo(kInbox), 2);
        QVERIFY(!pane->syncButton()->isSyncing());
        QVERIFY(pane->syncButton()->button()->isEnabled());
        QCOMPARE(f->env.requestsTo(kSent), 0);
    }

    void failedSyncLeavesTheList()
    {
        f->standIn().on("POST", kSync).status(502).json(QJsonObject {});
        EmailCenter *pane = makePane();
        QTRY_COMPARE(pane->model()->rowCount(), 3);
        pane->syncButton()->button()->click();
        // The failure notice gets 20 seconds instead of the five that QTRY_COMPARE allows by
        // default.
        QTRY_COMPARE_WITH_TIMEOUT(f->notice(), "No se pudo sincronizar el correo", 20000);
        QCOMPARE(f->env.requestsTo(kInbox), 1);
        QCOMPARE(pane->model()->rowCount(), 3);
        QVERIFY(pane->syncButton()->button()->isEnabled());
    }

    void failedListOffersRetry()
    {
        // Fails once; the next request falls back to the three messages registered in init(),
        // which is what the retry then loads.
        f->standIn().on("GET", kInbox).status(404).json(QJsonObject {}).times(1);
        EmailCenter *pane = makePane();
        QTRY_COMPARE(pane->asyncView()->page(), AsyncView::Page::failure);
        QVERIFY(pane->asyncView()->showsRetry());
        pane->asyncView()->retryButton()->click();
        QTRY_COMPARE(pane->model()->rowCount(), 3);
        QCOMPARE(pane->asyncView()->page(), AsyncView::Page::data);
    }

    void composeOpensAnEmptyDialog()
    {
        EmailCenter *pane = makePane();
        pane->composeButton()->click();
        // The dialog is found right after click() returns, so opening it must not block; a nested
        // event loop in the click would hang the test here.
        auto *dialog = f->host.findChild<ComposeDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->toField()->text(), QString());
        QCOMPARE(dialog->subjectField()->text(), QString());
    }
};

QTEST_MAIN(TestEmailCenter)
#include "tst_email_center.moc"
