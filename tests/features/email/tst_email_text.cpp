/*
 * Checks the functions that turn mail data into text and back: address lists, size labels, MIME
 * types, initials, HTML to plain text, and the seeds of replies and forwards. Most tests are pairs
 * in which a _data slot fills a table and the slot of the same name runs once for each row,
 * comparing one call with the expected value. The tests of the seeds build their mail through
 * message(), and their wording depends on the application's locale, which is global state set
 * again before each run. No window is opened.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "core/i18n/app_localizations.h"
#include "features/email/email_center.h"
#include "features/email/email_text.h"

using namespace tervanis;

namespace {
EmailMessage message(const QString &subject, const QString &text, const QString &html = {})
{
    QJsonObject json {{"id", "m1"}, {"from_email", "ana@acme.com"}, {"from_name", "  Ana Pérez "},
        {"to_emails", QJsonArray {"yo@acme.com", " ana@acme.com ", "  ", "luis@acme.com"}}, {"subject", subject},
        {"body_text", text}, {"body_html", html}, {"received_at", "2026-12-01T09:30:00"}};
    return EmailMessage::fromJson(json);
}
} // namespace

class TestEmailText : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row. seeds() ends with the
    // locale in English, so without this reset a later test would depend on the order of the run.
    void init() { AppLocalizations::setLocale(QLocale(QLocale::Spanish)); }

    void parseEmails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Splitting gives four pieces: ana, hola, ana again and luis. "hola" is no address and the
        // second ana is a repeat, so two remain.
        QTest::newRow("word dropped, repeat dropped, any run of separators splits")
            << "ana@acme.com;hola, ana@acme.com  luis@acme.com" << QStringList {"ana@acme.com", "luis@acme.com"};
        QTest::newRow("letter case makes two addresses")
            << "Ana@acme.com ana@acme.com" << QStringList {"Ana@acme.com", "ana@acme.com"};
        QTest::newRow("no dot after the at") << "ana@acme" << QStringList {};
        QTest::newRow("two at signs") << "ana@b@acme.com" << QStringList {};
        // The blank separates "ana" from "@acme.com"; the first has no at sign and the second has
        // nothing before it.
        QTest::newRow("a blank inside splits into two non-addresses") << "ana @acme.com" << QStringList {};
        QTest::newRow("name at domain dot suffix") << "a@b.c" << QStringList {"a@b.c"};
        QTest::newRow("tabs, new lines and semicolons only") << " \t;\n,, " << QStringList {};
        QTest::newRow("order of first appearance")
            << "z@x.io;\ny@x.io,z@x.io;x@x.io" << QStringList {"z@x.io", "y@x.io", "x@x.io"};
    }
    void parseEmails()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // The qualified name is needed: inside the class, the slot parseEmails() hides the free
        // function of the same name.
        QCOMPARE(tervanis::parseEmails(text), expected);
    }

    void fmtSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // The cast matters, as Qt Test requires the type of a streamed value to match its column
        // and a plain 0 would be an int.
        QTest::newRow("nothing") << qint64(0) << "0 KB";
        QTest::newRow("negative") << qint64(-5) << "0 KB";
        // 500 / 1024 is about 0.49 and rounds to 0, while 600 / 1024 is about 0.59 and rounds to
        // 1.
        QTest::newRow("500 bytes round down") << qint64(500) << "0 KB";
        QTest::newRow("600 bytes round up") << qint64(600) << "1 KB";
        // The unit is chosen from the bytes before rounding, so 1023.999 KB shows as 1024 KB and
        // not as 1.0 MB.
        QTest::newRow("one byte short of a mebibyte") << qint64(1048575) << "1024 KB";
        QTest::newRow("one mebibyte") << qint64(1048576) << "1.0 MB";
        QTest::newRow("one and a half") << qint64(1572864) << "1.5 MB";
        QTest::newRow("the warning limit") << qint64(26214400) << "25.0 MB";
    }
    void fmtSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(tervanis::fmtSize(bytes), expected);
    }

    void mimeFor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pdf") << "factura.pdf" << "application/pdf";
        QTest::newRow("capital JPG") << "FOTO.JPG" << "image/jpeg";
        QTest::newRow("last dot counts") << "datos.tar.7z" << "application/x-7z-compressed";
        QTest::newRow("docx") << "a.docx" << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        // Without a dot the whole name serves as the extension: "README" matches no known one, but
        // "csv" in the next row does.
        QTest::newRow("no dot, looked up whole") << "README" << "application/octet-stream";
        QTest::newRow("no dot but a known word") << "csv" << "text/csv";
        QTest::newRow("unknown") << "programa.exe" << "application/octet-stream";
        QTest::newRow("trailing dot") << "nota." << "application/octet-stream";
    }
    void mimeFor()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tervanis::mimeFor(name), expected);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << "ana pérez" << "AP";
        QTest::newRow("first.last at domain") << "maria.lopez@acme.com" << "ML";
        // A label with no usable letter still has to give something to draw, here "@".
        QTest::newRow("blanks only") << "   " << "@";
        QTest::newRow("starts with at") << "@soporte" << "S";
        QTest::newRow("three words use two") << "Ana Belén Pérez" << "AB";
        QTest::newRow("question mark of a sent mail without recipients") << "?" << "?";
    }
    void initials()
    {
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QCOMPARE(emailInitials(label), expected);
    }

    void stripHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // The first decoding turns "&amp;lt;" into "&lt;", the second turns that into "<".
        QTest::newRow("entity decoded twice") << "<p>a &amp;lt; b</p>" << "a < b";
        QTest::newRow("paragraphs leave one blank line") << "<p>uno</p><p>dos</p>" << "uno\n\ndos";
        QTest::newRow("line breaks") << "a<br>b<BR/>c<br />d" << "a\nb\nc\nd";
        QTest::newRow("nbsp and tags") << "<div>x&nbsp;<b>y</b></div>" << "x y";
        QTest::newRow("empty") << "" << "";
    }
    void stripHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(tervanis::stripHtml(html), expected);
    }

    void subjects_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("forward");
        QTest::newRow("plain") << "Pedido" << "Re: Pedido" << "Fwd: Pedido";
        // The prefix is recognised in any letter case and kept as written. Reply looks only for
        // its own prefix and forward for its own, so a forwarded reply carries both.
        QTest::newRow("RE: in capitals kept") << "RE: Pedido" << "RE: Pedido" << "Fwd: RE: Pedido";
        QTest::newRow("fwd: in small letters kept") << "fwd: Pedido" << "Re: fwd: Pedido" << "fwd: Pedido";
        QTest::newRow("Fw: gets the prefix") << "Fw: Pedido" << "Re: Fw: Pedido" << "Fwd: Fw: Pedido";
    }
    void subjects()
    {
        QFETCH(QString, subject);
        QFETCH(QString, reply);
        QFETCH(QString, forward);
        const AppLocalizations &l10n = AppLocalizations::current();
        QCOMPARE(replySeed(l10n, message(subject, "x")).subject, reply);
        QCOMPARE(forwardSeed(l10n, message(subject, "x")).subject, forward);
    }

    // A quoted body is two empty lines, a header line and then the text, so section('\n', 3) below
    // yields the text alone.
    void seeds()
    {
        const AppLocalizations &l10n = AppLocalizations::current();
        const EmailMessage withText = message("Hola", "texto", "<p>html</p>");
        // Taken from the message itself, so the expected headers don't repeat its date format.
        const QString when = withText.whenShort();
        const ComposeSeed reply = replySeed(l10n, withText);
        QCOMPARE(reply.to, "ana@acme.com");
        QCOMPARE(reply.cc, QString());
        QCOMPARE(reply.body, "\n\n--- El " + when + ", Ana Pérez escribió: ---\ntexto");

        // Without a text body the HTML is quoted as plain text.
        QCOMPARE(replySeed(l10n, message("Hola", "", "<p>a &amp; b</p>")).body.section('\n', 3), "a & b");

        // Reply all: the recipients, trimmed, without blanks and without the sender.
        QCOMPARE(replyAllSeed(l10n, withText).cc, "yo@acme.com, luis@acme.com");

        const ComposeSeed forward = forwardSeed(l10n, withText);
        QCOMPARE(forward.to, QString());
        QCOMPARE(forward.cc, QString());
        QCOMPARE(forward.body, "\n\n--- Mensaje reenviado de Ana Pérez <ana@acme.com> ---\ntexto");

        // The label in "when" was made under the Spanish locale and is reused here, so these
        // checks also require the date to read the same in English. current() is asked again after
        // the switch.
        AppLocalizations::setLocale(QLocale(QLocale::English));
        QCOMPARE(replySeed(AppLocalizations::current(), withText).body,
            "\n\n--- On " + when + ", Ana Pérez wrote: ---\ntexto");
        QCOMPARE(forwardSeed(AppLocalizations::current(), withText).body,
            "\n\n--- Forwarded message from Ana Pérez <ana@acme.com> ---\ntexto");
    }
};

QTEST_GUILESS_MAIN(TestEmailText)
#include "tst_email_text.moc"
