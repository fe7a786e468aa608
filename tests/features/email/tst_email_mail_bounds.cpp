#include <QTest>

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/email/email_body_view.h"
#include "features/email/email_html_filter.h"
#include "features/email/email_html_prep.h"
#include "features/email/mail_prep_protocol.h"
#include "hostile_mail_shapes.h"
#include "support/widget_snapshot.h"

#include <QSignalSpy>
#include <QVBoxLayout>

#include <new>
#include <stdexcept>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// What the reader writes at most (the cut closes what is open after it), and what the browser copy adds around.
constexpr qsizetype kReaderOutput = 250'000 + 4'000;
constexpr qsizetype kBrowserOutput = kReaderOutput + 2'000;
// Memory the window's process may add for one case, once earlier cases' memory is handed back: the parsing is
// the helper's, the window only lays out what comes back. The address sanitizer pads every block and keeps freed
// ones a while: its builds get more.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kGuardMiB = 2048;
#else
constexpr qint64 kGuardMiB = 1024;
#endif
// The product gives the helper its deadline (8 s, more in a sanitized build); on two busy cores the answer may
// take a while more to show.
const int kShownWithinMs = int(MailPrepProcess::defaultLimits().deadline.count()) + 30'000;

QString browserPage(const QString &raw)
{
    return emailBrowserPage(
        QStringLiteral("Asunto"), raw, QStringLiteral("texto plano"), AppLocalizations::current().emailBodyShortened());
}

// The browser copy as the pane has it made: by the helper, with the product's limits.
std::optional<QString> browserPageFromHelper(const QString &raw)
{
    MailPrepProcess run(MailPrepProcess::defaultProgram(), {QLatin1String(kMailPrepPage)},
        mailPrepPageRequest(QStringLiteral("Asunto"), raw, QStringLiteral("texto plano"),
            AppLocalizations::current().emailBodyShortened()),
        MailPrepProcess::defaultLimits());
    QSignalSpy finished(&run, &MailPrepProcess::finished);
    if (!finished.wait(kShownWithinMs) || !finished.constFirst().at(0).toBool()) {
        return std::nullopt;
    }
    return readMailPrepPageAnswer(finished.constFirst().at(1).toByteArray());
}

} // namespace

class TestEmailMailBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::apply(AppBrightness::light); }

    // Mails that make a parser or a layout multiply their size: through the whole reader (the helper with the
    // product's own limits, the view, layout, painting) and through the browser copy the helper makes. Each is
    // prepared in time, shows the text that must survive (its end, or when it is longer than the reader shows,
    // its start), and stays within the bounds by structure (formatting and table nesting, length).
    void hostileShapes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("readerText"); // shown in the reader
        QTest::addColumn<QString>("browserText"); // in the browser copy
        QTest::addColumn<bool>("cut"); // flattened or cut for the view: the note says so
        QTest::addColumn<int>("maxTables"); // table nesting the reader keeps at most
        const QString opening = QStringLiteral("<p>") + kOpening + QStringLiteral("</p>");
        const QString ending = QStringLiteral("<p>") + kEnding + QStringLiteral("</p>");
        for (const QString &tag : {QStringLiteral("font"), QStringLiteral("b")}) {
            QTest::newRow(qPrintable(tag + " left open, 100 KB"))
                << opening + formattingPatternMail(tag, 100'000, ending) << kEnding << kEnding << true << 0;
            // Longer than the reader shows: the start is shown, the browser copy is cut as well.
            QTest::newRow(qPrintable(tag + " left open, 250 KB"))
                << opening + formattingPatternMail(tag, 250'000, ending) << kOpening << kOpening << true << 0;
            QTest::newRow(qPrintable(tag + " left open, 1 MB"))
                << opening + formattingPatternMail(tag, 1'000'000, ending) << kOpening << kOpening << true << 0;
        }
        QTest::newRow("reopened bold, 12 KB") << reopenedBoldMail(kEnding) << kEnding << kEnding << false << 0;
        QTest::newRow("16 nested tables") << nestedTablesMail(16, kEnding) << kEnding << kEnding << true << 11;
        QTest::newRow("32 nested tables") << nestedTablesMail(32, kEnding) << kEnding << kEnding << true << 11;
        QTest::newRow("8 nested tables around 100 KB of text")
            << nestedTablesMail(8, kOpening + QStringLiteral(" palabra").repeated(12'500)) << kOpening << kOpening
            << true << 3;
        QTest::newRow("a row spanning 100,000 columns, 200 times") << opening + "<table>"
                + QStringLiteral("<tr><td colspan=\"100000\">celda</td></tr>").repeated(200) + "</table>"
                + ending << kEnding << kEnding << true << 1;
        QTest::newRow("200,000 unclosed nested elements")
            << opening + unclosedNestingMail(200'000, kEnding) << kEnding << kOpening << true << 0;
        QTest::newRow("misnested formatting and blocks, 90 KB")
            << opening + misnestedMail(1'000, kEnding) << kEnding << kEnding << false << 0;
        QTest::newRow("misnested formatting and blocks, 900 KB")
            << opening + misnestedMail(10'000, kEnding) << kOpening << kOpening << true << 0;
        QTest::newRow("1,000 attributes on each of 200 tags")
            << opening + manyAttributesMail(200, 1'000, kEnding) << kEnding << kEnding << false << 0;
        QTest::newRow("20,000 images") << opening + manyImagesMail(20'000, kEnding) << kEnding << kOpening << true << 0;
    }
    void hostileShapes()
    {
        QFETCH(QString, raw);
        QFETCH(QString, readerText);
        QFETCH(QString, browserText);
        QFETCH(bool, cut);
        QFETCH(int, maxTables);
        const QString note = AppLocalizations::current().emailBodyShortened();

        // The reader: prepared by the helper, shown and painted on this thread.
        const qint64 before = resetPeakResident();
        {
            EmailBodyView view;
            view.resize(700, 400);
            QSignalSpy shown(&view, &EmailBodyView::bodyShown);
            view.setEmailHtml(raw, QStringLiteral("texto plano"));
            QVERIFY(shown.wait(kShownWithinMs));
            QImage page(700, 400, QImage::Format_ARGB32);
            view.render(&page, {}, QRegion(0, 0, 700, 400));
            // Prepared within the product's limit: as plain text, the mail would read "texto plano".
            QVERIFY(!view.showsPlainText());
            QVERIFY2(view.toPlainText().contains(readerText), qPrintable(view.toPlainText().right(200)));
            QCOMPARE(view.toPlainText().contains(note), cut);
        }
        QVERIFY2(peakResidentMiB() - before < kGuardMiB, qPrintable(QString::number(peakResidentMiB() - before)));

        const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(raw);
        QVERIFY(prepared);
        QVERIFY2(prepared->html.size() <= kReaderOutput, qPrintable(QString::number(prepared->html.size())));
        const MailStructure reader = mailStructureOf(prepared->html);
        QVERIFY2(reader.formattingDepth <= 12, qPrintable(QString::number(reader.formattingDepth)));
        QVERIFY2(reader.tableDepth <= maxTables, qPrintable(QString::number(reader.tableDepth)));

        // The browser copy: made by the helper within the product's limit, with the reader's output bound.
        const std::optional<QString> page = browserPageFromHelper(raw);
        QVERIFY(page);
        QVERIFY2(page->size() <= kBrowserOutput, qPrintable(QString::number(page->size())));
        QVERIFY2(page->contains(browserText), qPrintable(page->right(300)));
        QVERIFY(!page->contains(QStringLiteral("texto plano")));
        QVERIFY2(mailStructureOf(*page).formattingDepth <= 12,
            qPrintable(QString::number(mailStructureOf(*page).formattingDepth)));
    }

    // Formatting copied into every block stops being copied before it pushes a short mail past the length the
    // reader shows: its last sentence is there, and no "shortened" note is.
    void shortMailKeepsItsEnd()
    {
        EmailBodyView view;
        QSignalSpy shown(&view, &EmailBodyView::bodyShown);
        view.setEmailHtml(reopenedBoldMail(kEnding));
        QVERIFY(shown.wait(60'000));
        QVERIFY(!view.showsPlainText());
        QVERIFY(view.toPlainText().contains(kEnding));
        QVERIFY(!view.toPlainText().contains(AppLocalizations::current().emailBodyShortened()));
        QVERIFY(browserPage(reopenedBoldMail(kEnding)).contains(kEnding));
    }

    // What the agent sees of mails bounded this way: tables past the depth the view affords go on as blocks,
    // one cell after another, and the note says part of the mail is shown flattened.
    void boundedMailPictures_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("text");
        QString tables;
        for (int level = 1; level <= 16; ++level) {
            tables += QStringLiteral("<table border=\"1\" cellpadding=\"2\"><tr><td>Nivel %1</td><td>").arg(level);
        }
        tables += kEnding + QStringLiteral("</td></tr></table>").repeated(16);
        QTest::newRow("16 nested tables") << tables << "email/reader-nested-tables"
                                          << "Nivel 16";
        QTest::newRow("16 nested tables around a sentence")
            << nestedTablesMail(16, kEnding) << "email/reader-nested-tables-sentence" << kEnding;
    }
    void boundedMailPictures()
    {
        QFETCH(QString, raw);
        QFETCH(QString, picture);
        QFETCH(QString, text);
        QWidget page;
        page.setObjectName("mailPage");
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        auto *view = new EmailBodyView;
        layout->addWidget(view);
        layout->addStretch(1);
        QSignalSpy shown(view, &EmailBodyView::bodyShown);
        view->setEmailHtml(raw);
        QVERIFY(shown.wait(60'000));
        QVERIFY(!view->showsPlainText());
        QVERIFY(view->toPlainText().contains(text));
        QVERIFY(view->toPlainText().contains(kEnding));
        QVERIFY(view->toPlainText().contains(AppLocalizations::current().emailBodyShortened()));
        QVERIFY(!test::snapshot(&page, picture, QSize(760, 700)).isEmpty());
    }

    // Every CSS function other than url() that takes an address drops its declaration, whatever the address, in
    // style attributes and style blocks, for the reader and the browser copy.
    void cssAddressFunctions_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("kept");
        const QString svg = QStringLiteral("data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=");
        for (const QString &function : {QStringLiteral("image-set(%1 1x)"), QStringLiteral("-webkit-image-set(%1 1x)"),
                 QStringLiteral("image(%1)"), QStringLiteral("src(%1)"), QStringLiteral("cross-fade(%1 50%, red)"),
                 QStringLiteral("IMAGE-SET(%1 1x)")}) {
            const QString name = function.left(function.indexOf('('));
            QTest::newRow(qPrintable(name + " of a file")) << function.arg("'/etc/passwd'") << false;
            QTest::newRow(qPrintable(name + " of a file address")) << function.arg("\"file:///etc/passwd\"") << false;
            QTest::newRow(qPrintable(name + " of a relative path")) << function.arg("'../x.png'") << false;
            QTest::newRow(qPrintable(name + " of inline SVG")) << function.arg("'" + svg + "'") << false;
            QTest::newRow(qPrintable(name + " of url() to a file")) << function.arg("url(/etc/passwd)") << false;
            QTest::newRow(qPrintable(name + " of a variable")) << function.arg("var(--x)") << false;
            QTest::newRow(qPrintable(name + " of a web image")) << function.arg("'https://cdn.example/f.png'") << false;
        }
        QTest::newRow("url() of a web image") << "url('https://cdn.example/f.png')" << true;
        QTest::newRow("src() of a bare path") << "src(/etc/passwd)" << false;
        QTest::newRow("escaped image-set()") << "\\69mage-set('/etc/passwd' 1x)" << false;
        QTest::newRow("image-set() never closed") << "image-set('https://cdn.example/f.png' 1x" << false;
    }
    void cssAddressFunctions()
    {
        QFETCH(QString, value);
        QFETCH(bool, kept);
        const QString declaration = QStringLiteral("background-image:") + value;
        QCOMPARE(isSafeEmailStyle(declaration), kept);
        const QString inAttribute = "<div style=\"" + QString(declaration).replace('"', "&quot;") + "\">a</div>";
        const QString inBlock = "<style>div{" + declaration + "}</style><div>a</div>";
        const QString target = value.mid(value.indexOf('(') + 1);
        for (const QString &raw : {inAttribute, inBlock}) {
            const std::optional<PreparedEmailHtml> reader = prepareEmailHtml(raw);
            QVERIFY(reader);
            QCOMPARE(reader->html.contains("background-image"), kept);
            const QString page = browserPage(raw);
            QCOMPARE(page.contains("background-image"), kept);
            QVERIFY(page.contains(">a</div>"));
        }
    }

    // Sizes are fitted in style attributes, width and height attributes and style blocks only: addresses and
    // the text of other attributes stay as written, through the whole reader too.
    void sizingLeavesAddressesAndAttributeText_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("sanitized");
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<QStringList>("sources");
        QTest::newRow("image sized by its query")
            << "<img src=\"https://cdn.example/p.jpg?v=1&width=600\" width=\"640\">"
            << "<img src=\"https://cdn.example/p.jpg?v=1&width=600\" width=\"100%\">"
            << "<img src=\"tvimg:0\">" << QStringList {"https://cdn.example/p.jpg?v=1&width=600"};
        QTest::newRow("link with a width in its query")
            << "<a href=\"/?width=1200\" style=\"width:900px;height:20px\">x</a>"
            << "<a href=\"/?width=1200\" style=\"width:100%;\">x</a>"
            << "<a href=\"/?width=1200\" style=\"width:100%;\">x</a>" << QStringList {};
        QTest::newRow("title that reads like a declaration")
            << "<p title=\"line-height: 2; tall\" style=\"line-height: 2; color: red\">x</p>"
            << "<p title=\"line-height: 2; tall\" style=\" color: red\">x</p>"
            << "<p title=\"line-height: 2; tall\" style=\" color: red\">x</p>" << QStringList {};
        QTest::newRow("wide table still fitted")
            << "<table width=\"700\" style=\"width: 700px; height: 300px\"><tr><td width=\"640\">c</td></tr></table>"
            << "<table width=\"100%\" style=\"width:100%; \"><tr><td width=\"100%\">c</td></tr></table>"
            << "<table width=\"100%\" style=\"width:100%; \"><tbody><tr><td width=\"100%\">c</td></tr></tbody></table>"
            << QStringList {};
        QTest::newRow("style block still fitted") << "<style>td{width:900px;height:5px}</style><td>c</td>"
                                                  << "<style>td{width:100%;}</style><td>c</td>"
                                                  << "c" << QStringList {};
    }
    void sizingLeavesAddressesAndAttributeText()
    {
        QFETCH(QString, raw);
        QFETCH(QString, sanitized);
        QFETCH(QString, prepared);
        QFETCH(QStringList, sources);
        QCOMPARE(sanitizeEmailHtml(raw), sanitized);
        const std::optional<PreparedEmailHtml> reader = prepareEmailHtml(raw);
        QVERIFY(reader);
        QCOMPARE(reader->html, prepared);
        QCOMPARE(reader->sources, sources);
    }

    // Whatever preparation throws (running out of memory included) shows the plain text; the client goes on.
    void failingPreparationShowsThePlainText_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("out of memory") << 0;
        QTest::newRow("an error") << 1;
    }
    void failingPreparationShowsThePlainText()
    {
        QFETCH(int, failure);
        EmailBodyView view;
        view.setPreparer([failure](const QString &, const std::atomic_bool &) -> std::optional<PreparedEmailHtml> {
            if (failure == 0) {
                throw std::bad_alloc();
            }
            throw std::runtime_error("broken");
        });
        QSignalSpy shown(&view, &EmailBodyView::bodyShown);
        view.setEmailHtml(QStringLiteral("<p>Hola</p>"), QStringLiteral("Hola en texto"));
        QVERIFY(shown.wait(60'000));
        QVERIFY(view.showsPlainText());
        QCOMPARE(view.toPlainText(), QStringLiteral("Hola en texto"));
        // The view prepares the next mail as usual.
        view.setPreparer(
            [](const QString &raw, const std::atomic_bool &cancelled) { return prepareEmailHtml(raw, &cancelled); });
        view.setEmailHtml(QStringLiteral("<p>Adiós</p>"));
        QVERIFY(shown.wait(60'000));
        QVERIFY(!view.showsPlainText());
        QCOMPARE(view.toPlainText().trimmed(), QStringLiteral("Adiós"));
    }
};

QTEST_MAIN(TestEmailMailBounds)
#include "tst_email_mail_bounds.moc"
