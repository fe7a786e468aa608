#include <QTest>

#include "features/email/email_body_view.h"
#include "features/email/email_html_filter.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace tervanis;

// A machine where the HTML parser's library cannot be loaded: the reader shows the mail's plain text (the helper,
// here one that cannot load the parser either, gives no answer), and the browser copy holds the text too, never
// an empty body. A process of its own, as the library is tried once.
class TestEmailReaderWithoutParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setEmailHtmlParserLibrary("libtervanis-no-such-html-parser.so.1"); }

    void readerShowsThePlainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text body") << "<p>Hola <b>equipo</b></p>"
                                   << "Hola equipo\nsaludos"
                                   << "Hola equipo\nsaludos";
        QTest::newRow("no text body: the text of the HTML")
            << "<p>Pedido &amp; factura</p><p>listos<script>x()</script></p>" << QString()
            << "Pedido & factura\n\nlistos";
    }
    void readerShowsThePlainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QVERIFY(!emailHtmlParserAvailable());
        EmailBodyView view;
        view.setPreparationProgram(
            QCoreApplication::applicationDirPath() + "/tervanis_mailprep_stub", {QStringLiteral("--no-parser")});
        QSignalSpy bodyShown(&view, &EmailBodyView::bodyShown);
        view.setEmailHtml(html, text);
        QVERIFY(bodyShown.wait(10000));
        QVERIFY(view.showsPlainText());
        QCOMPARE(view.toPlainText(), shown);
    }

    void browserCopyHoldsTheText()
    {
        const QString page = emailBrowserPage("Asunto", "<p>Hola<script>x()</script></p>", "Hola <equipo>");
        QVERIFY(page.contains("<pre style=\"white-space:pre-wrap;font-family:sans-serif\">Hola &lt;equipo></pre>"));
        // Without a text body, the text of the HTML; what scripts and style blocks hold is no text.
        const QString fromHtml = emailBrowserPage("Asunto", "<style>p{}</style><p>Hola<script>x()</script></p>", {});
        QVERIFY(fromHtml.contains("<pre style=\"white-space:pre-wrap;font-family:sans-serif\">Hola</pre>"));
        QVERIFY(!page.contains("<script"));
    }
};

QTEST_MAIN(TestEmailReaderWithoutParser)
#include "tst_email_reader_without_parser.moc"
