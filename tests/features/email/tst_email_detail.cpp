/*
 * Drives the email reading pane against a fake server and checks what the user would see, which
 * requests go out and what is left of the selection. A test registers its server replies first and
 * then builds the pane through makePane, which puts a message into selectedEmailProvider; a later
 * change of that provider has to reach the existing pane. Much of the outcome arrives through the
 * event loop, so the tests poll with the QTRY macros before they read notices, request counts or
 * files. init and cleanup rebuild the fixture around each test function or data row, and replace
 * the file opener and the save dialog.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "data/providers/messaging_providers.h"
#include "email_fixture.h"
#include "features/email/compose_dialog.h"
#include "features/email/email_body_view.h"
#include "features/email/email_detail.h"
#include "features/email/email_editor.h"
#include "services/platform/private_temp_dir.h"
#include "shared/media/media_download.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// Keys in extra replace the defaults, because QJsonObject::insert overwrites a key that exists:
// message({{"id", "s9"}}) keeps the sender and the subject and changes the id. The default has no
// body_html, so a test that wants HTML has to pass it.
EmailMessage message(const QJsonObject &extra = {})
{
    QJsonObject json {{"id", "m1"}, {"from_email", "ana@acme.com"}, {"from_name", "Ana Pérez"},
        {"to_emails", QJsonArray {"yo@acme.com", "luis@acme.com"}}, {"subject", "Pedido 42"},
        {"body_text", "Hola <equipo>"}, {"received_at", "2026-12-01T09:30:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        json.insert(it.key(), it.value());
    }
    return EmailMessage::fromJson(json);
}

const QString kPng1x1 = QStringLiteral(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

} // namespace

class TestEmailDetail : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmailFixture> f;
    // Addresses given to the replaced file opener, in call order. init clears the list, so a count
    // starts from zero in each row.
    QList<QUrl> m_opened;
    // What the replaced opener returns. The lambda reads it at the time of the call, so a test can
    // switch it halfway, as openInBrowserWritesASafePage does.
    bool m_opens = true;
    // Lives as long as the test object, not as long as one row, so the folder path is the same for
    // the whole run.
    QTemporaryDir m_downloads;

    // The selection is set before the pane exists, so the pane starts with it and tests can look
    // up its children right after the call. The host owns the pane and deletes it when the fixture
    // goes; callers must not delete it. Without show(), the isVisible() checks would be false
    // whatever the pane does.
    EmailDetail *makePane(const std::optional<EmailMessage> &selected)
    {
        f->container().set(selectedEmailProvider, selected);
        auto *pane = new EmailDetail(&f->host);
        pane->resize(760, 700);
        pane->show();
        return pane;
    }

private slots:
    // Qt Test runs this before each test function, and before each row of those with data. Routes
    // are registered here, ahead of the pane, so that a request made while it is being built finds
    // its answer.
    void init()
    {
        m_opened.clear();
        m_opens = true;
        // The override is given at construction. Its lambda outlives this method, so it works on
        // members through this and not on locals.
        f = std::make_unique<EmailFixture>(std::vector<kit::Override> {
            emailFileOpenerProvider.overrideWithValue(LocalFileOpener([this](const QUrl &url) {
                m_opened.append(url);
                return m_opens;
            }))});
        QVERIFY(f->env.env.started);
        f->standIn().on("GET", "/api/v1/email/inbox").json(mailbox({}));
        f->standIn().on("GET", "/api/v1/email/servers").json(QJsonObject {{"data", QJsonArray {}}});
        const QString target = m_downloads.filePath("guardado.bin");
        // The hook answers at once with a fixed path, so no dialog opens. The captured target
        // lives in the lambda object and not in the coroutine's frame; that holds here because
        // nothing suspends before it is read.
        setSaveFileDialog([target](QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(target);
        });
    }
    // Qt Test calls this after a failed test as well. The dialog hook is set through a free
    // function and so is not part of the fixture: it has to be taken back by itself, or it would
    // stay for the next test.
    void cleanup()
    {
        setSaveFileDialog({});
        f.reset();
    }

    void emptyUntilSelected()
    {
        EmailDetail *pane = makePane(std::nullopt);
        QVERIFY(pane->emptyView()->isVisible());
        // Setting the provider after the pane was built checks that the pane follows the selection
        // and does not read it just once.
        f->container().set(selectedEmailProvider, std::optional<EmailMessage>(message()));
        QTRY_VERIFY(!pane->emptyView()->isVisible());
        QCOMPARE(pane->messageView()->findChild<QLabel *>("subject")->text(), "Pedido 42");
        QCOMPARE(pane->messageView()->findChild<QLabel *>("recipients")->text(), "Para: yo@acme.com, luis@acme.com");
        // A blank HTML body shows the text body, as plain text.
        auto *text = pane->messageView()->findChild<QLabel *>("textBody");
        QVERIFY(text);
        QCOMPARE(text->text(), "Hola <equipo>");
        // The format is checked besides the string: as rich text, <equipo> would be taken for a
        // tag and vanish from the screen while text() still returned it.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(!snapshot(&f->host, "email/reader-text", QSize(900, 700)).isEmpty());
    }

    void htmlBodyIsPreparedAndRendered()
    {
        const QString html = "<style>.big{font-weight:bold;height:90px}</style><p class=big onclick=\"x()\">Hola "
                             "<a href=\"javascript:alert(1)\">aquí</a></p><script>robar()</script>"
                             "<img src=\"cid:logo\"><img src=\"data:image/png;base64,"
            + kPng1x1 + "\">";
        EmailDetail *pane = makePane(message({{"body_html", html}}));
        auto *body = pane->messageView()->findChild<EmailBodyView *>();
        QVERIFY(body);
        // "Hola aquí" is nine characters. Cutting there leaves out what follows, since an image
        // also takes a character in the document's text.
        QTRY_COMPARE(body->toPlainText().trimmed().left(9), "Hola aquí");
        QVERIFY(!body->toPlainText().contains("robar"));
        QVERIFY(!snapshot(&f->host, "email/reader-html", QSize(900, 700)).isEmpty());
    }

    // The third column holds the web addresses left to fetch. An image that is kept is written as
    // tvimg: and a number, and a removed one uses up no number.
    void preparation_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("sources");
        // Rules from the style block are written before the element's own style. The later
        // color:blue then wins over color: red by CSS order, while margin: 0 stays in force.
        QTest::newRow("rules written in, own style wins")
            << "<style>p{color:red;margin:0}</style><p style=\"color:blue\">x</p>"
            << "<p style=\"color: red; margin: 0; color:blue\">x</p>" << QStringList {};
        // Neither the leading blank nor the mixed case may hide the script scheme. The link loses
        // its href but stays with its text, and the unquoted title comes out quoted.
        QTest::newRow("events and script links dropped")
            << "<a href=\" JavaScript:x()\" onmouseover=\"y()\" title=t>z</a>" << "<a title=\"t\">z</a>"
            << QStringList {};
        QTest::newRow("active content removed")
            << "a<script>x</script><iframe src=\"https://e.com\"></iframe><form action=/p><input name=q></form>b"
            << "ab" << QStringList {};
        // The web image is second in the mail and still gets number 0, as the cid image before it
        // is gone. Its width is dropped too.
        QTest::newRow("images: remote kept, attached part and relative removed")
            << "<img src=\"cid:x\"><img src=\"https://e.com/a.png\" width=\"600\"><img src=\"a.png\">"
            << "<img src=\"tvimg:0\">" << QStringList {"https://e.com/a.png"};
        // Both images leave nothing behind: the address with the upper-case scheme is not put into
        // sources, and @@@ is not base64, so there is no picture to draw.
        QTest::newRow("capital HTTP and broken data show nothing")
            << "<img src=\"HTTP://e.com/a.png\"><img src=\"data:image/png;base64,@@@\">" << "" << QStringList {};
        // Values are written between double quotes whatever the mail used, so a double quote
        // inside has to become &quot; or it would end the value early.
        QTest::newRow("quotes in values stay inside the attribute")
            << "<span title='a\"b'>x</span>" << "<span title=\"a&quot;b\">x</span>" << QStringList {};
        // Parsed as a browser would: a cell outside any table is no cell.
        QTest::newRow("stray cell") << "<td>x</td>" << "x" << QStringList {};
    }
    void preparation()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QFETCH(QStringList, sources);
        const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(raw);
        QVERIFY(prepared);
        QCOMPARE(prepared->html, expected);
        QCOMPARE(prepared->sources, sources);
    }

    void attachmentsListedOrOnlyFlagged()
    {
        EmailDetail *pane = makePane(message({{"has_attachments", true},
            {"attachments",
                QJsonArray {QJsonObject {{"id", "a1"}, {"filename", "factura.pdf"}, {"size", 1572864},
                                {"content_type", "application/pdf"}},
                    QJsonObject {{"filename", "foto.png"}, {"content_type", "IMAGE/PNG"}}}}}));
        const auto cards = pane->messageView()->findChildren<AttachmentCard *>();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(pane->messageView()->findChild<QLabel *>("attachmentCount")->text(), "2 adjuntos");
        QVERIFY(!pane->messageView()->findChild<QLabel *>("hasAttachments"));
        // 1572864 bytes divided by 1048576 give 1.5.
        QCOMPARE(cards.at(0)->findChild<QLabel *>("fileSize")->text(), "1.5 MB");
        // Size 0: no size line.
        QVERIFY(!cards.at(1)->findChild<QLabel *>("fileSize"));

        // The same pane gets a mail that has the flag but no list. The label must appear and the
        // two cards of the mail before must be gone.
        f->container().set(selectedEmailProvider, std::optional<EmailMessage>(message({{"has_attachments", true}})));
        QTRY_VERIFY(pane->messageView()->findChild<QLabel *>("hasAttachments"));
        QVERIFY(pane->messageView()->findChildren<AttachmentCard *>().isEmpty());
    }

    // The first row mixes upper and lower case, so the match has to ignore case; text/plain
    // belongs to none of the groups above it and gets the general icon.
    void typeIcons_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("icon");
        QTest::newRow("image any case") << "Image/JPEG" << 0xe3f4;
        QTest::newRow("pdf") << "application/pdf" << 0xe415;
        QTest::newRow("word") << "application/msword" << 0xe873;
        QTest::newRow("sheet") << "application/vnd.ms-excel" << 0xe265;
        QTest::newRow("compressed") << "application/x-7z-compressed" << 0xeb2c;
        QTest::newRow("audio") << "audio/mpeg" << 0xe405;
        QTest::newRow("video") << "video/mp4" << 0xe02c;
        QTest::newRow("other") << "text/plain" << 0xe24d;
    }
    void typeIcons()
    {
        QFETCH(QString, type);
        QFETCH(int, icon);
        EmailInboxAttachment attachment;
        attachment.contentType = type;
        QCOMPARE(int(AttachmentCard::iconFor(attachment)), icon);
    }

    // With an id, the attachment is asked for under messages/m1/attachments and that id. Without
    // one, its position in the mail is used, hence the 0 in the inbox path. Status 403 has a
    // notice of its own, while 404 gets the general one.
    void downloads_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("notice");
        QTest::newRow("by id") << "a1" << 200 << "/api/v1/email/messages/m1/attachments/a1" << "Guardado en ";
        QTest::newRow("by index") << "" << 200 << "/api/v1/email/inbox/m1/attachments/0/download"
                                  << "Guardado en ";
        QTest::newRow("expired link") << "a1" << 403 << "/api/v1/email/messages/m1/attachments/a1"
                                      << "El enlace del adjunto caducó. Pide que lo envíen de nuevo.";
        QTest::newRow("not found") << "a1" << 404 << "/api/v1/email/messages/m1/attachments/a1"
                                   << "No se pudo descargar el adjunto";
    }
    void downloads()
    {
        QFETCH(QString, id);
        QFETCH(int, status);
        QFETCH(QString, path);
        QFETCH(QString, notice);
        // The 200 ms delay keeps the request open while the second press and the isDownloading
        // check take place; an instant reply could end the download before them.
        f->standIn()
            .on("GET", path)
            .status(status)
            .delay(std::chrono::milliseconds(200))
            .json(QJsonObject {{"data", QJsonObject {{"content_base64", "aG9sYQ=="}, {"filename", "otro.bin"}}}});
        EmailDetail *pane = makePane(message({{"attachments",
            QJsonArray {QJsonObject {{"id", id}, {"filename", "factura.pdf"}, {"content_type", "application/pdf"}}}}}));
        auto *card = pane->messageView()->findChild<AttachmentCard *>();
        QVERIFY(card && card->downloadButton());
        // A second press while downloading does nothing.
        card->downloadButton()->click();
        card->download();
        QVERIFY(card->isDownloading());
        QTRY_VERIFY(f->notice().startsWith(notice));
        // Two presses and one request: the second press was dropped, not queued.
        QCOMPARE(f->env.requestsTo(path), 1);
        QVERIFY(!card->isDownloading());
        // The file is at the path the dialog hook returned, not under the reply's own name
        // otro.bin, and holds the decoded bytes of content_base64.
        if (status == 200) {
            QFile saved(m_downloads.filePath("guardado.bin"));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), QByteArray("hola"));
        }
    }

    void markUnread_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("success") << 200 << "Marcado como no leído" << true;
        QTest::newRow("failure") << 500 << "No se pudo marcar" << false;
    }
    void markUnread()
    {
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(bool, cleared);
        // Registered with :id but counted below on the path with m1, which checks the id that the
        // pane put into the request.
        f->standIn().on("POST", "/api/v1/email/inbox/:id/unread").status(status).json(QJsonObject {});
        EmailDetail *pane = makePane(message());
        pane->action("markUnread")->click();
        QTRY_COMPARE_WITH_TIMEOUT(f->notice(), notice, 20000);
        QCOMPARE(f->env.requestsTo("/api/v1/email/inbox/m1/unread"), 1);
        // Success empties the selection and brings back the empty view; after a failure the mail
        // must stay selected and shown.
        QCOMPARE(!f->container().read(selectedEmailProvider).has_value(), cleared);
        QCOMPARE(pane->emptyView()->isVisible(), cleared);
    }

    void deleteAsksFirst()
    {
        f->standIn().on("DELETE", "/api/v1/email/inbox/:id").json(QJsonObject {});
        EmailDetail *pane = makePane(message({{"id", "s9"}}));
        pane->action("delete")->click();
        DeleteEmailDialog *dialog = nullptr;
        // The search runs again at each poll, and the assignment inside the macro leaves the
        // pointer ready for the click that follows.
        QTRY_VERIFY((dialog = pane->findChild<DeleteEmailDialog *>()) != nullptr);
        dialog->cancelButton()->click();
        // Waits until the cancelled dialog is destroyed and not just hidden; otherwise the next
        // search could find the old one.
        QTRY_VERIFY(pane->findChild<DeleteEmailDialog *>() == nullptr);
        QCOMPARE(f->env.requestsTo("/api/v1/email/inbox/s9"), 0);
        QVERIFY(f->container().read(selectedEmailProvider).has_value());

        pane->action("delete")->click();
        QTRY_VERIFY((dialog = pane->findChild<DeleteEmailDialog *>()) != nullptr);
        dialog->deleteButton()->click();
        QTRY_COMPARE(f->notice(), "Correo eliminado");
        QCOMPARE(f->env.requestsTo("/api/v1/email/inbox/s9"), 1);
        QVERIFY(!f->container().read(selectedEmailProvider).has_value());
        QTRY_VERIFY(pane->emptyView()->isVisible());
    }

    void openInBrowserWritesASafePage()
    {
        // An id with path parts in it. The file name expected below, with xab_C-9, shows that dots
        // and slashes are dropped while letters, digits, _ and - stay, so the id cannot lead out
        // of the folder.
        const QString id = "../x/ab_C-9";
        EmailDetail *pane = makePane(message(
            {{"id", id}, {"subject", "<b>Hola</b>"}, {"body_html", "<p onclick=\"x()\">Hola</p><script>y()</script>"}}));
        pane->action("openInBrowser")->click();
        // The page is made on a worker thread; the window goes on meanwhile.
        QTRY_COMPARE(m_opened.size(), 1);
        // Written into the user's own folder (owner only), never under a guessable name in the shared one.
        const QString folder = privateTempDir();
        QVERIFY(!folder.isEmpty());
        QVERIFY(!folder.startsWith(QDir::tempPath() + "/tervanis_email"));
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                     | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther), QFile::Permissions());
        const QString path = folder + "/tervanis_email_xab_C-9.html";
        QCOMPARE(m_opened.constFirst(), QUrl::fromLocalFile(path));
        QVERIFY(!QFile::exists(QDir::tempPath() + "/tervanis_email_xab_C-9.html"));
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        QVERIFY(page.startsWith("<!doctype html>"));
        // Writing < as &lt; is enough to keep a tag from starting, so > stays as it is.
        QVERIFY(page.contains("<title>&lt;b>Hola&lt;/b></title>"));
        QVERIFY(page.contains("Content-Security-Policy"));
        QVERIFY(page.contains("form-action 'none'"));
        QVERIFY(page.contains("base-uri 'none'"));
        QVERIFY(page.contains("<p>Hola</p>"));
        // This looks through the whole page, policy included: adding a script-src directive to the
        // policy would make it fail.
        QVERIFY(!page.contains("script"));
        QVERIFY(!page.contains("onclick"));
        file.close();
        QFile::remove(path);

        // A blank HTML body: the text body inside pre, "<" escaped; a browser that does not open is reported.
        m_opens = false;
        f->container().set(selectedEmailProvider, std::optional<EmailMessage>(message({{"body_html", "  "}})));
        // Waits for the pane to show the new mail; a click before that could open the former one.
        QTRY_VERIFY(pane->messageView()->findChild<QLabel *>("textBody"));
        pane->action("openInBrowser")->click();
        QTRY_COMPARE(f->notice(), "No se pudo abrir el navegador");
        // The page is written before the opener is called, so the file is there although the
        // opener returned false.
        QFile text(emailBrowserFilePath("m1"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(text.readAll())
                    .contains("<pre style=\"white-space:pre-wrap;font-family:sans-serif\">Hola &lt;equipo></pre>"));
        text.close();
        QFile::remove(text.fileName());
    }

    // Reply goes to the sender alone, reply all moves the former recipients into Cc, and forward
    // leaves both fields for the user to fill.
    void replyAndForwardOpenSeededDialogs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("subject");
        QTest::newRow("reply") << "reply" << "ana@acme.com" << "" << "Re: Pedido 42";
        QTest::newRow("reply all") << "replyAll" << "ana@acme.com" << "yo@acme.com, luis@acme.com" << "Re: Pedido 42";
        QTest::newRow("forward") << "forward" << "" << "" << "Fwd: Pedido 42";
    }
    void replyAndForwardOpenSeededDialogs()
    {
        QFETCH(QString, action);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, subject);
        EmailDetail *pane = makePane(message());
        if (action == "reply") {
            pane->replyButton()->click();
        } else {
            pane->action(action)->click();
        }
        // Searched for under the host, not under the pane, and without polling: the dialog has to
        // exist as soon as the click returns.
        auto *dialog = f->host.findChild<ComposeDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->toField()->text(), to);
        QCOMPARE(dialog->ccField()->text(), cc);
        QCOMPARE(dialog->subjectField()->text(), subject);
        // The signature can still change the editor's text, so the body is read after it has
        // settled. The quoted mail must then come last.
        QTRY_VERIFY(dialog->signatureSettled());
        QVERIFY(dialog->editor()->document()->toPlainText().endsWith("Hola <equipo>"));
    }
};

// Q_OBJECT in a .cpp file needs its moc output included in that same file, after the class.
QTEST_MAIN(TestEmailDetail)
#include "tst_email_detail.moc"
