#include <QTest>
#include <QJsonObject>

#include "core/theme/app_theme.h"
#include "email_fixture.h"
#include "features/email/email_center.h"
#include "features/email/mail_group_dialog.h"
#include "support/platform_demo.h"
#include "support/widget_snapshot.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

const QString kLists = QStringLiteral("/api/v1/email/contact-lists");
const QString kImport = QStringLiteral("/api/v1/email/contact-lists/cl-demo-1/import");

// Returns the text of the multipart part named "file", or an empty string when the request has no
// such part.
QString uploadedFile(const testsupport::StandInRequest &request)
{
    for (const auto &part : request.multipartParts()) {
        if (part.name == u"file") {
            return QString::fromUtf8(part.data);
        }
    }
    return {};
}

} // namespace

class TestMailGroupDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmailFixture> f;

    MailGroupDialog *openFromHeader()
    {
        auto *pane = new EmailCenter(&f->host);
        pane->resize(380, 640);
        pane->show();
        pane->groupButton()->click();
        MailGroupDialog *dialog = nullptr;
        // QTRY_VERIFY contains a plain return on failure, which doesn't compile in a function that
        // returns a pointer. The void lambda gives that return a place to go.
        [&] { QTRY_VERIFY((dialog = f->host.findChild<MailGroupDialog *>()) != nullptr); }();
        return dialog;
    }

private slots:
    void init()
    {
        AppTheme::apply(AppBrightness::light);
        f = std::make_unique<EmailFixture>();
        QVERIFY(f->env.env.started);
        f->standIn().on("GET", "/api/v1/email/inbox").json(mailbox({}));
        testsupport::installSmsDemo(f->standIn());
    }
    void cleanup()
    {
        // The locale is global and the English row changes it, so it goes back to Spanish here.
        // Without this the Spanish notices expected by later tests would not match.
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
        f.reset();
    }

    void createsTheGroupAndImportsValidAddresses_data()
    {
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("notice");
        QTest::newRow("two valid among an invalid word and a repeat")
            << "ana@acme.com, nope luis@acme.com;ana@acme.com" << "email\nana@acme.com\nluis@acme.com" << false
            << "Grupo \"VIP\" creado · 2 contactos";
        QTest::newRow("one, in English") << "ana@acme.com" << "email\nana@acme.com" << true
                                         << "Group \"VIP\" created · 1 contact";
        // An empty file column means that no upload is expected; the group is still created and
        // the notice leaves out the count.
        QTest::newRow("text without an address: no import, no count") << "nope, otra" << "" << false
                                                                       << "Grupo \"VIP\" creado";
    }
    void createsTheGroupAndImportsValidAddresses()
    {
        QFETCH(QString, addresses);
        QFETCH(QString, file);
        QFETCH(bool, english);
        QFETCH(QString, notice);
        if (english) {
            AppLocalizations::setLocale(QLocale(QLocale::English));
        }
        MailGroupDialog *dialog = openFromHeader();
        // Where the window system gives the test window no focus, focusWidget() is null and the
        // check passes. It fails only if some other widget took the focus.
        QVERIFY(dialog->nameField()->hasFocus() || !QApplication::focusWidget());
        // The blanks around the name and the description must be gone in the request body compared
        // below.
        dialog->nameField()->setText("  VIP ");
        dialog->descriptionField()->setText(" Mejores clientes ");
        dialog->addressesField()->setPlainText(addresses);
        dialog->createButton()->click();
        QTRY_COMPARE(f->notice(), notice);
        QCOMPARE(f->standIn().requestsTo(kLists).first().json().toObject(),
            (QJsonObject {{"name", "VIP"}, {"description", "Mejores clientes"}}));
        const auto imports = f->standIn().requestsTo(kImport);
        QCOMPARE(imports.size(), file.isEmpty() ? 0 : 1);
        if (!file.isEmpty()) {
            QCOMPARE(uploadedFile(imports.first()), file);
        }
        // The dialog goes away only after success, and not necessarily in the same pass of the
        // event loop as the notice, hence the wait.
        QTRY_VERIFY(!f->host.findChild<MailGroupDialog *>());
    }

    void zeroImportedUsesThePlural()
    {
        // The count comes as the string "0" instead of a number and must still be read. Zero takes
        // the plural "contactos"; only 1 takes the singular.
        f->standIn().on("POST", "/api/v1/email/contact-lists/:id/import").json(QJsonObject {{"imported", "0"}});
        MailGroupDialog *dialog = openFromHeader();
        dialog->nameField()->setText("VIP");
        dialog->addressesField()->setPlainText("ana@acme.com");
        dialog->createButton()->click();
        QTRY_COMPARE(f->notice(), "Grupo \"VIP\" creado · 0 contactos");
    }

    void blankNameIsRefused()
    {
        MailGroupDialog *dialog = openFromHeader();
        dialog->nameField()->setText("   ");
        dialog->createButton()->click();
        QTRY_COMPARE(f->notice(), "Escribe el nombre del grupo.");
        // The refusal is local: a name of blanks counts as empty, and nothing is sent to the
        // server.
        QCOMPARE(f->env.requestsTo(kLists), 0);
        QVERIFY(dialog->isVisible());
    }

    void failedCreationKeepsTheDialog()
    {
        f->standIn().on("POST", kLists).status(500).json(QJsonObject {});
        MailGroupDialog *dialog = openFromHeader();
        dialog->nameField()->setText("VIP");
        dialog->addressesField()->setPlainText("ana@acme.com");
        dialog->createButton()->click();
        // Checked without waiting, because the click itself sets the busy state. Running the event
        // loop first could let the 500 answer arrive and restore the button.
        QCOMPARE(dialog->createButton()->text(), "Creando…");
        QVERIFY(!dialog->cancelButton()->isEnabled());
        QTRY_COMPARE(f->notice(), "No se pudo crear el grupo");
        QTRY_VERIFY(dialog->createButton()->isEnabled());
        QCOMPARE(dialog->createButton()->text(), "Crear grupo");
        QCOMPARE(dialog->nameField()->text(), "VIP");
        QCOMPARE(dialog->addressesField()->toPlainText(), "ana@acme.com");
        // Without a created group there is no list to import into, so the upload must not be
        // tried.
        QCOMPARE(f->env.requestsTo(kImport), 0);
    }

    void failedImportIsReportedAndRetriedInTheSameGroup()
    {
        // Limited to one use: the first import gets the 503, and the retry falls through to the
        // demo's normal answer.
        f->standIn().on("POST", kImport).status(503).json(QJsonObject {}).times(1);
        MailGroupDialog *dialog = openFromHeader();
        dialog->nameField()->setText("VIP");
        dialog->addressesField()->setPlainText("ana@acme.com, luis@acme.com");
        dialog->createButton()->click();
        // Not "0 contacts" as a success: the failure is said, the dialog and its addresses stay.
        QTRY_COMPARE(f->notice(),
            "Grupo \"VIP\" creado · 0 contactos importados; no se pudieron importar los demás correos. Crear grupo "
            "vuelve a intentarlo en el mismo grupo.");
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->addressesField()->toPlainText(), "ana@acme.com, luis@acme.com");
        // The dialog remembers the id of the group it has created, so the next click skips
        // creation and only imports. The name is locked because the group already exists under it.
        QCOMPARE(dialog->createdListId(), "cl-demo-1");
        QVERIFY(dialog->nameField()->isReadOnly());

        dialog->createButton()->click();
        QTRY_COMPARE(f->notice(), "Grupo \"VIP\" creado · 2 contactos");
        QCOMPARE(f->env.requestsTo(kLists), 1); // created once
        QCOMPARE(f->env.requestsTo(kImport), 2);
    }

    void largeListsImportInBatchesAndKeepWhatFailed()
    {
        QStringList addresses;
        for (int i = 0; i < 1200; ++i) {
            addresses << QStringLiteral("cliente%1@acme.com").arg(i);
        }
        // The first upload goes through, the second fails, then everything works.
        f->standIn().on("POST", kImport).status(502).json(QJsonObject {}).times(1);
        // The rule registered last answers first. This success therefore serves upload one, the
        // 502 registered before it serves upload two, and later uploads get the demo's answer.
        // Swapping the two registrations would make the first upload fail.
        f->standIn().on("POST", kImport).json(QJsonObject {{"imported", 500}}).times(1);
        MailGroupDialog *dialog = openFromHeader();
        dialog->nameField()->setText("Masivo");
        dialog->addressesField()->setPlainText(addresses.join(", "));
        dialog->createButton()->click();
        QTRY_VERIFY(f->notice().startsWith("Grupo \"Masivo\" creado · 500 contactos importados;"));
        const auto first = f->standIn().requestsTo(kImport);
        QCOMPARE(uploadedFile(first.at(0)), "email\n" + addresses.mid(0, 500).join('\n'));
        // Batches hold 500 addresses. The first one, 0 to 499, was accepted and leaves the field;
        // the 700 from 500 to 1199 stay for the retry.
        QCOMPARE(dialog->addressesField()->toPlainText(), addresses.mid(500).join(", "));

        dialog->createButton()->click();
        // The count covers this run only: 500 + 200 = 700, not the 1200 of both runs together.
        QTRY_COMPARE(f->notice(), "Grupo \"Masivo\" creado · 700 contactos");
        const auto all = f->standIn().requestsTo(kImport);
        // Two uploads came from the first click, one accepted and one refused, and two from the
        // second. The failed batch is sent again whole as the third upload, and the fourth carries
        // the last 200.
        QCOMPARE(all.size(), 4);
        QCOMPARE(uploadedFile(all.at(2)), "email\n" + addresses.mid(500, 500).join('\n'));
        QCOMPARE(uploadedFile(all.at(3)), "email\n" + addresses.mid(1000).join('\n'));
    }

    void picture()
    {
        MailGroupDialog *dialog = openFromHeader();
        dialog->nameField()->setText("Clientes VIP");
        dialog->addressesField()->setPlainText("ana@acme.com, luis@acme.com");
        QVERIFY(!snapshot(dialog, "email/mail-group").isEmpty());
    }
};

QTEST_MAIN(TestMailGroupDialog)
#include "tst_mail_group_dialog.moc"
