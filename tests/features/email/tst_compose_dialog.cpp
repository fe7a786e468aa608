#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "data/local/email_signature_store.h"
#include "data/providers/messaging_providers.h"
#include "email_fixture.h"
#include "features/email/attachment_picker.h"
#include "features/email/compose_dialog.h"
#include "features/email/email_editor.h"
#include "support/widget_snapshot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// The tests register answers and count requests with these same strings, so a path has to match
// the one the dialog calls exactly.
const QString kServers = QStringLiteral("/api/v1/email/servers");
const QString kSend = QStringLiteral("/api/v1/email/send");
const QString kSentList = QStringLiteral("/api/v1/email/mailbox/sent");

// Three accounts of which two can send: s1 has an empty from address and must not be offered. The
// default, s3, comes last, so a dialog that merely took the first entry would land on s2 and be
// noticed.
QJsonObject usableServers()
{
    return QJsonObject {{"data", QJsonArray {server("s1", "Sin remitente", ""), server("s2", "Ventas", "ventas@acme.com"),
                                     server("s3", "Soporte", "soporte@acme.com", true)}}};
}

// Files handed to the dialog instead of the system picker's choice.
void pickerGives(QList<PickedFile> files)
{
    // The list is captured by value because the lambda runs at a later click, after this function
    // has returned. Each click hands out the same files again, which attachmentChips uses to add
    // one file twice.
    setAttachmentPicker([files](QWidget *) -> QCoro::Task<std::optional<QList<PickedFile>>> {
        co_return std::optional<QList<PickedFile>>(files);
    });
}

} // namespace

// Qt Test runs init and cleanup around every test function and every data row, so no row sees the
// dialogs, stored signature or request counts of another.
class TestComposeDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmailFixture> f;

    // Returns null when no dialog appeared, so callers check the pointer first. The wait is for
    // the signature, which is added to the body: typing or comparing text before it has settled
    // would race with it. A timeout only warns, because QVERIFY returns without a value and cannot
    // be used in a function that returns a pointer.
    ComposeDialog *open(const ComposeSeed &seed = {})
    {
        showComposeDialog(&f->host, seed);
        auto *dialog = f->host.findChild<ComposeDialog *>();
        if (dialog && !QTest::qWaitFor([dialog] { return dialog->signatureSettled(); }, 10000)) {
            qWarning("the signature was never looked at");
        }
        return dialog;
    }

    // Opens a dialog whose sender has settled on the default account.
    ComposeDialog *openReady(const ComposeSeed &seed = {})
    {
        ComposeDialog *dialog = open(seed);
        // Both conditions matter: the box has to be shown in place of the sender message and has
        // to hold accounts. Tests that go on to send need this, since a send without an account
        // stops at the first check.
        if (dialog && !QTest::qWaitFor([dialog] { return dialog->senderBox()->isVisibleTo(dialog)
                                                          && dialog->senderBox()->count() > 0; },
                          10000)) {
            qWarning("the accounts never loaded");
        }
        return dialog;
    }

private slots:
    // These are the answers for the ordinary case. A test that needs another one registers the
    // same method and path again before the dialog asks.
    void init()
    {
        f = std::make_unique<EmailFixture>();
        QVERIFY(f->env.env.started);
        f->standIn().on("GET", kServers).json(usableServers());
        f->standIn().on("POST", kSend).json(QJsonObject {{"success", true}});
        f->standIn().on("GET", kSentList).json(mailbox({}));
    }
    void cleanup()
    {
        // The picker is installed through a free function and not held by the fixture, so it has
        // to be cleared here or it would carry over into the next test.
        setAttachmentPicker({});
        f.reset();
    }

    void senderOffersUsableAccountsAndSettlesOnTheDefault()
    {
        ComposeDialog *dialog = openReady();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Nuevo correo");
        QCOMPARE(dialog->senderBox()->count(), 2);
        QCOMPARE(dialog->senderBox()->itemText(0), "Ventas · ventas@acme.com");
        QCOMPARE(dialog->senderBox()->currentData().toString(), "s3");
        QVERIFY(!snapshot(dialog, "email/compose").isEmpty());

        // The user's choice holds across a reload of the list.
        dialog->senderBox()->setCurrentIndex(0);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is emitted by hand to make this count as the user's choice.
        Q_EMIT dialog->senderBox()->activated(0);
        f->container().invalidate(emailServersProvider);
        // Waiting for the second request proves that the list was really fetched again. Without
        // the remembered choice the sender would be back on the default, s3, instead of s2.
        QTRY_COMPARE(f->env.requestsTo(kServers), 2);
        QTRY_COMPARE(dialog->senderBox()->count(), 2);
        QCOMPARE(dialog->senderBox()->currentData().toString(), "s2");
    }

    // Both rows leave the dialog without a sender, but with different texts: an empty choice asks
    // the user to configure an account, while a failed load says so in the dialog's own words and
    // not with the server's "boom".
    void senderStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("no usable account")
            << 200 << QJsonObject {{"data", QJsonArray {server("s1", "Sin remitente", "")}}}
            << "No hay ninguna cuenta de correo configurada. Configura un servidor SMTP para poder enviar.";
        QTest::newRow("accounts fail to load")
            << 500 << QJsonObject {{"message", "boom"}} << "No se pudieron cargar las cuentas de correo.";
    }
    void senderStates()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, message);
        f->standIn().on("GET", kServers).status(status).json(body);
        ComposeDialog *dialog = open();
        QVERIFY(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->senderMessage()->text(), message, 20000);
        QVERIFY(!dialog->senderBox()->isVisibleTo(dialog));

        // Send then fails its first check, even with nothing else typed.
        dialog->sendButton()->click();
        QTRY_COMPARE(f->notice(), "Elige la cuenta remitente.");
        QCOMPARE(f->env.requestsTo(kSend), 0);
    }

    // Together with senderStates this fixes the order of the checks: sender, then recipients, then
    // subject. The second row breaks two rules at once and expects only the recipient notice. The
    // last row types three spaces, so a subject of blanks counts as missing.
    void validationOrder_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("message");
        QTest::newRow("only invalid recipients")
            << "ana; luis@acme" << "Pedido" << "Agrega al menos un destinatario válido.";
        QTest::newRow("no recipient and no subject: the recipient first")
            << "" << "" << "Agrega al menos un destinatario válido.";
        QTest::newRow("blank subject") << "ana@acme.com" << "   " << "Escribe el asunto.";
    }
    void validationOrder()
    {
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QString, message);
        ComposeDialog *dialog = openReady();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->toField(), to);
        QTest::keyClicks(dialog->subjectField(), subject);
        dialog->sendButton()->click();
        QTRY_COMPARE(f->notice(), message);
        QCOMPARE(f->env.requestsTo(kSend), 0);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->toField()->text(), to);
    }

    void sendCarriesEverythingTyped()
    {
        // Warm the sent list, so its reload after the send shows.
        QVERIFY(f->env.load(emailSentProvider).value);
        // The baseline for the end of the test, where the count must be 2. If the send did not
        // invalidate the list, the later load would be served from the cache and the count would
        // stay at 1.
        QCOMPARE(f->env.requestsTo(kSentList), 1);

        // Three files are picked but two get attached: the one without bytes is left out. The
        // upper-case extension of the first must still give application/pdf.
        pickerGives({{"factura.PDF", QByteArray("%PDF-1.4")}, {"sin-bytes.txt", std::nullopt},
            {"foto.jpg", QByteArray("\xff\xd8\xff", 3)}});
        ComposeDialog *dialog = openReady();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->toField(), "ana@acme.com;hola, ana@acme.com  luis@acme.com");
        QTest::keyClicks(dialog->ccField(), "c1@acme.com, c2@acme.com c3@acme.com");
        QTest::keyClicks(dialog->bccField(), "oculto@acme.com");
        QTest::keyClicks(dialog->subjectField(), "  Pedido 42  ");
        QTest::keyClicks(dialog->editor()->edit(), "Hola <equipo>");
        // Selecting everything before clicking bold puts the whole text in one span. The angle
        // brackets typed above must stay as they are in the plain text and be escaped in the HTML.
        dialog->editor()->edit()->selectAll();
        dialog->editor()->findChild<QToolButton *>("bold")->click();
        dialog->attachButton()->click();
        QTRY_COMPARE(dialog->attachments().size(), 2);

        dialog->sendButton()->click();
        QTRY_COMPARE(f->env.requestsTo(kSend), 1);
        const QJsonObject body = f->standIn().requestsTo(kSend).constFirst().json().toObject();
        QCOMPARE(body.value("from").toString(), "soporte@acme.com");
        QCOMPARE(body.value("to").toArray(), (QJsonArray {"ana@acme.com", "luis@acme.com"}));
        QCOMPARE(body.value("cc").toArray(), (QJsonArray {"c1@acme.com", "c2@acme.com", "c3@acme.com"}));
        QCOMPARE(body.value("bcc").toArray(), (QJsonArray {"oculto@acme.com"}));
        QCOMPARE(body.value("subject").toString(), "Pedido 42");
        QCOMPARE(body.value("text").toString(), "Hola <equipo>");
        QCOMPARE(body.value("html").toString(),
            "<p><span style=\"font-weight: bold\">Hola &lt;equipo&gt;</span></p>");
        const QJsonArray attachments = body.value("attachments").toArray();
        QCOMPARE(attachments.size(), 2);
        QCOMPARE(attachments.at(0).toObject(),
            (QJsonObject {{"filename", "factura.PDF"}, {"content_base64", "JVBERi0xLjQ="},
                {"content_type", "application/pdf"}}));
        QCOMPARE(attachments.at(1).toObject().value("content_type").toString(), "image/jpeg");

        // Success closes the dialog, counts only the To addresses and reloads the sent list.
        QTRY_COMPARE(f->notice(), "Correo enviado a 2 destinatarios");
        QTRY_VERIFY(f->host.findChild<ComposeDialog *>() == nullptr);
        QVERIFY(f->env.load(emailSentProvider).value);
        QCOMPARE(f->env.requestsTo(kSentList), 2);
    }

    void oneRecipientReadsSingular()
    {
        ComposeDialog *dialog = openReady();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->toField(), "ana@acme.com");
        QTest::keyClicks(dialog->subjectField(), "Hola");
        dialog->sendButton()->click();
        QTRY_COMPARE(f->notice(), "Correo enviado a 1 destinatario");
        // lastRequest is the send only while nothing else is fetched after it. This test never
        // loads the sent list; the previous one does, and so looks its request up by path.
        const QJsonObject body = f->standIn().lastRequest().json().toObject();
        // Nothing optional is sent empty.
        QVERIFY(!body.contains("cc"));
        QVERIFY(!body.contains("bcc"));
        QVERIFY(!body.contains("attachments"));
    }

    void failedSendKeepsEverything()
    {
        f->standIn().on("POST", kSend).status(422).json(QJsonObject {{"message", "smtp"}});
        ComposeDialog *dialog = openReady();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->toField(), "ana@acme.com");
        QTest::keyClicks(dialog->subjectField(), "Hola");
        QTest::keyClicks(dialog->editor()->edit(), "cuerpo");
        dialog->sendButton()->click();
        // Compared at once, without a retry: the click itself must switch the dialog to its
        // sending state, before the event loop can deliver the answer. The checks after the notice
        // then show that state undone and the typed text kept.
        QCOMPARE(dialog->sendButton()->text(), "Enviando…");
        QVERIFY(!dialog->cancelButton()->isEnabled());
        QVERIFY(!dialog->attachButton()->isEnabled());
        QTRY_COMPARE(f->notice(), "No se pudo enviar el correo");
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->sendButton()->isEnabled());
        QCOMPARE(dialog->sendButton()->text(), "Enviar");
        QCOMPARE(dialog->toField()->text(), "ana@acme.com");
        QCOMPARE(dialog->editor()->document()->toPlainText(), "cuerpo");
    }

    void closingWhileSendingShowsNothing()
    {
        // The delay keeps the send unanswered while Escape closes the dialog. It must stay well
        // below the one-second wait further down, or the checks there would run before the answer
        // had come.
        f->standIn().on("POST", kSend).delay(std::chrono::milliseconds(400)).json(QJsonObject {});
        // Gives the sent list a loaded value, so that a reload set off by the late answer could be
        // seen at the end.
        QVERIFY(f->env.load(emailSentProvider).value);
        ComposeDialog *dialog = openReady();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->toField(), "ana@acme.com");
        QTest::keyClicks(dialog->subjectField(), "Hola");
        dialog->sendButton()->click();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(f->host.findChild<ComposeDialog *>() == nullptr);
        QTRY_COMPARE(f->env.requestsTo(kSend), 1);
        // The answer arrives after the close; give it time to be handled, then nothing may have changed.
        QTest::qWait(1000);
        QCOMPARE(f->notice(), QString());
        QVERIFY(f->container().read(emailSentProvider).hasValue());
        QVERIFY(!f->container().read(emailSentProvider).isLoading());
    }

    // The signature goes after whatever body the dialog opens with, behind a "-- " line set off by
    // a blank one, and loses its trailing blanks and empty lines. hasStored tells an absent entry
    // from a stored one that holds only blanks; neither may leave a lone separator behind.
    void signatureAtOpen_data()
    {
        QTest::addColumn<bool>("hasStored");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("initialBody");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing blank lines stripped")
            << true << "Ana Pérez\nSoporte  \n\n \n" << QString() << "\n\n-- \nAna Pérez\nSoporte";
        QTest::newRow("blanks only append nothing") << true << " \n\t " << QString() << QString();
        QTest::newRow("no signature, empty editor") << false << QString() << QString() << QString();
        QTest::newRow("after the quoted text of a reply")
            << true << "Ana" << "\n\n--- El 01/12 09:30, Luis escribió: ---\nhola"
            << "\n\n--- El 01/12 09:30, Luis escribió: ---\nhola\n\n-- \nAna";
    }
    void signatureAtOpen()
    {
        QFETCH(bool, hasStored);
        QFETCH(QString, stored);
        QFETCH(QString, initialBody);
        QFETCH(QString, expected);
        if (hasStored) {
            // Stored before the dialog opens, because the signature is looked up as part of
            // opening.
            f->secure->setEntry(EmailSignatureStore::kKey, stored);
        }
        ComposeDialog *dialog = open(ComposeSeed {"luis@acme.com", QString(), "Re: x", initialBody});
        QVERIFY(dialog);
        QCOMPARE(dialog->editor()->document()->toPlainText(), expected);
        // The cursor waits at the very start, above the quoted text and the signature, so that a
        // reply is typed on top.
        QCOMPARE(dialog->editor()->edit()->textCursor().position(), 0);
        QVERIFY(!dialog->editor()->edit()->textCursor().hasSelection());
        QCOMPARE(dialog->toField()->text(), "luis@acme.com");
        QCOMPARE(dialog->subjectField()->text(), "Re: x");
        QCOMPARE(dialog->bccField()->text(), QString());
    }

    void signatureEditedFromTheDialog()
    {
        f->secure->setEntry(EmailSignatureStore::kKey, "Vieja");
        // The cached signature, so its refresh after saving shows.
        QCOMPARE(*f->env.load(emailSignatureProvider).value, "Vieja");
        ComposeDialog *dialog = open();
        QVERIFY(dialog);
        dialog->signatureButton()->click();
        SignatureDialog *editor = nullptr;
        // The signature editor is a child of the compose dialog, not of the host window, so it is
        // searched for from there.
        QTRY_VERIFY((editor = dialog->findChild<SignatureDialog *>()) != nullptr);
        QCOMPARE(editor->field()->toPlainText(), "Vieja");
        QVERIFY(editor->field()->placeholderText().startsWith("Ej."));
        editor->field()->setPlainText("Nueva\nFirma  \n");
        editor->saveButton()->click();
        QTRY_COMPARE(f->notice(), "Firma guardada");
        // Saved as typed, not trimmed; the message being written keeps its old signature.
        QCOMPARE(f->secure->entries().value(EmailSignatureStore::kKey), "Nueva\nFirma  \n");
        QCOMPARE(dialog->editor()->document()->toPlainText(), "\n\n-- \nVieja");
        // Saving refreshes the cached signature. Once that has settled, the load below must return
        // the new text and not the "Vieja" cached at the start.
        QTRY_COMPARE(f->container().read(emailSignatureProvider).isLoading(), false);
        QCOMPARE(*f->env.load(emailSignatureProvider).value, "Nueva\nFirma  \n");
    }

    void signatureEditCancelledSavesNothing()
    {
        f->secure->setEntry(EmailSignatureStore::kKey, "Vieja");
        ComposeDialog *dialog = open();
        QVERIFY(dialog);
        dialog->signatureButton()->click();
        SignatureDialog *editor = nullptr;
        QTRY_VERIFY((editor = dialog->findChild<SignatureDialog *>()) != nullptr);
        editor->field()->setPlainText("Otra");
        editor->cancelButton()->click();
        QTRY_VERIFY(dialog->findChild<SignatureDialog *>() == nullptr);
        QCOMPARE(f->secure->entries().value(EmailSignatureStore::kKey), "Vieja");
        QCOMPARE(f->notice(), QString());
    }

    // The limit is 25 × 1024 × 1024 = 26214400 bytes for the files together, and reaching it is
    // still allowed. The first row adds up to exactly that; the second makes 26214401 and warns,
    // although the rounded summary reads 25.0 MB in both. In the last row the second file is
    // empty, yet it counts as a file, unlike one whose bytes are absent.
    void attachmentWarning_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("second");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("summary");
        QTest::newRow("exactly 25 MiB") << qint64(26214400 - 1024) << qint64(1024) << false << "2 archivos · 25.0 MB";
        QTest::newRow("one byte more") << qint64(26214400 - 1024) << qint64(1025) << true << "2 archivos · 25.0 MB";
        QTest::newRow("small") << qint64(600) << qint64(0) << false << "2 archivos · 1 KB";
    }
    void attachmentWarning()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, second);
        QFETCH(bool, warned);
        QFETCH(QString, summary);
        pickerGives({{"a.bin", QByteArray(first, 'a')}, {"b.bin", QByteArray(second, 'b')}});
        // Plain open is enough, as nothing is sent and the accounts do not matter.
        ComposeDialog *dialog = open();
        QVERIFY(dialog);
        dialog->attachButton()->click();
        QTRY_COMPARE(dialog->attachments().size(), 2);
        QCOMPARE(dialog->attachmentSummary()->text(), summary);
        if (warned) {
            QTRY_COMPARE(f->notice(), "Los adjuntos superan 25 MB; el envío podría fallar.");
        } else {
            QCOMPARE(f->notice(), QString());
        }
    }

    void attachmentChips()
    {
        // 1572864 bytes are 1.5 × 1048576, so one file reads 1.5 MB and two read 3.0 MB.
        pickerGives({{"informe.pdf", QByteArray(1572864, 'x')}});
        ComposeDialog *dialog = open();
        QVERIFY(dialog);
        QVERIFY(!dialog->attachmentSummary()->isVisibleTo(dialog));
        // Picking the same file twice adds it twice.
        dialog->attachButton()->click();
        QTRY_COMPARE(dialog->attachments().size(), 1);
        dialog->attachButton()->click();
        QTRY_COMPARE(dialog->attachments().size(), 2);
        QTRY_COMPARE(dialog->findChildren<QFrame *>("attachmentChip").size(), 2);
        QCOMPARE(dialog->findChild<QLabel *>("chipLabel")->text(), "informe.pdf  ·  1.5 MB");
        QCOMPARE(dialog->attachmentSummary()->text(), "2 archivos · 3.0 MB");

        dialog->findChild<QToolButton *>("removeAttachment")->click();
        QCOMPARE(dialog->attachments().size(), 1);
        QCOMPARE(dialog->attachmentSummary()->text(), "1 archivo · 1.5 MB");
        // The list and the summary are compared right after the click, but the chip widgets are
        // polled, since they may go a little later.
        QTRY_COMPARE(dialog->findChildren<QFrame *>("attachmentChip").size(), 1);

        // A dismissed picker changes nothing.
        setAttachmentPicker(
            [](QWidget *) -> QCoro::Task<std::optional<QList<PickedFile>>> { co_return std::nullopt; });
        dialog->attachButton()->click();
        // There is no change to wait for, so a short pause lets the picker's coroutine finish
        // before the count is compared.
        QTest::qWait(50);
        QCOMPARE(dialog->attachments().size(), 1);
    }

    // The middle row gives 85% of the width and 75% of the height. The same shares of 500 × 500
    // would be 425 × 375, below the minimum of 480 × 420, and those of 2000 × 1400 would be 1700 ×
    // 1050, above the maximum of 760 × 720.
    void contentBoxFollowsTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("small window: the minimum") << QSize(500, 500) << QSize(480, 420);
        QTest::newRow("middle") << QSize(800, 800) << QSize(680, 600);
        QTest::newRow("large window: the maximum") << QSize(2000, 1400) << QSize(760, 720);
    }
    void contentBoxFollowsTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, expected);
        QCOMPARE(ComposeDialog::contentSizeFor(window), expected);
    }

    void englishTexts()
    {
        // Set after the fixture has chosen Spanish and before the dialog builds its texts. The
        // next fixture sets Spanish again, so nothing has to be restored here.
        AppLocalizations::setLocale(QLocale(QLocale::English));
        ComposeDialog *dialog = openReady();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "New email");
        QCOMPARE(dialog->toField()->placeholderText(), "emails separated by commas");
        QTest::keyClicks(dialog->toField(), "a@b.co");
        dialog->sendButton()->click();
        // The recipient is valid and the subject was left empty, so the subject check is the one
        // that answers.
        QTRY_COMPARE(f->notice(), "Write the subject.");
    }
};

// The class is declared in a source file, so the moc output has to be included below it for its
// signals and slots to link.
QTEST_MAIN(TestComposeDialog)
#include "tst_compose_dialog.moc"
