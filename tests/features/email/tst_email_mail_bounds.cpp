#include <QTest>

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/email/email_body_view.h"
#include "features/email/email_html_filter.h"
#include "features/email/email_html_prep.h"
#include "hostile_mail_shapes.h"
#include "support/widget_snapshot.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <new>
#include <stdexcept>

using namespace tervanis;
using namespace tervanis::test;

namespace {

const QString kEnding = QStringLiteral("Fin del correo, léase entero.");
// What the reader writes at most (the cut closes what is open after it), and what the browser copy adds around.
constexpr qsizetype kReaderOutput = 250'000 + 4'000;
constexpr qsizetype kBrowserOutput = kReaderOutput + 2'000;
// Loose guards against explosive growth, for a debug build on two busy cores; the figures are in the benchmark.
// Memory is what a case adds to what the process holds once earlier cases' memory is handed back. The address
// sanitizer pads every block and keeps freed ones a while: its builds get more of both.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kGuardMs = 90'000;
constexpr qint64 kGuardMiB = 2048;
#else
constexpr qint64 kGuardMs = 30'000;
constexpr qint64 kGuardMiB = 1024;
#endif

QString browserPage(const QString &raw)
{
    return emailBrowserPage(QStringLiteral("Asunto"), raw, QStringLiteral("texto plano"),
        AppLocalizations::current().emailBodyShortened());
}

} // namespace

class TestEmailMailBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::apply(AppBrightness::light); }

    // Mails that make a parser or a layout multiply their size: through the whole reader (preparation, view,
    // layout, painting) and through the browser copy, made on a worker thread. The prepared documents stay within
    // the bounds by structure (formatting and table nesting, length); time and memory only against a loose guard.
    void hostileShapes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("readerText");  // shown in the reader
        QTest::addColumn<QString>("browserText"); // in the browser copy
        // Mails longer than the reader shows are cut, in the browser copy too, with the note saying so.
        const QString cut = AppLocalizations::current().emailBodyShortened();
        QTest::addColumn<int>("maxTables");       // table nesting the reader keeps at most
        for (const QString tag : {QStringLiteral("font"), QStringLiteral("b")}) {
            const QString ending = QStringLiteral("<p>") + kEnding + QStringLiteral("</p>");
            QTest::newRow(qPrintable(tag + " left open, 100 KB"))
                << formattingPatternMail(tag, 100'000, ending) << kEnding << kEnding << 0;
            // Longer than the reader shows: the start is shown, the browser copy is cut as well.
            QTest::newRow(qPrintable(tag + " left open, 250 KB"))
                << formattingPatternMail(tag, 250'000, ending) << "x" << cut << 0;
            QTest::newRow(qPrintable(tag + " left open, 1 MB"))
                << formattingPatternMail(tag, 1'000'000, ending) << "x" << cut << 0;
        }
        QTest::newRow("reopened bold, 12 KB") << reopenedBoldMail(kEnding) << kEnding << kEnding << 0;
        QTest::newRow("16 nested tables") << nestedTablesMail(16, kEnding) << kEnding << kEnding << 11;
        QTest::newRow("32 nested tables") << nestedTablesMail(32, kEnding) << kEnding << kEnding << 11;
        QTest::newRow("8 nested tables around 100 KB of text")
            << nestedTablesWithTextMail(8, 100'000) << "palabra" << "palabra" << 3;
        QTest::newRow("a row spanning 100,000 columns, 200 times")
            << "<table>" + QStringLiteral("<tr><td colspan=\"100000\">celda</td></tr>").repeated(200) + "</table>"
            << "celda" << "celda" << 1;
        QTest::newRow("200,000 unclosed nested elements")
            << unclosedNestingMail(200'000, kEnding) << kEnding << cut << 0;
        QTest::newRow("misnested formatting and blocks, 90 KB")
            << misnestedMail(1'000, kEnding) << kEnding << kEnding << 0;
        QTest::newRow("misnested formatting and blocks, 900 KB") << misnestedMail(10'000, kEnding) << "cinco" << cut << 0;
        QTest::newRow("1,000 attributes on each of 200 tags")
            << manyAttributesMail(200, 1'000, kEnding) << kEnding << kEnding << 0;
        QTest::newRow("20,000 images") << manyImagesMail(20'000, kEnding) << kEnding << cut << 0;
    }
    void hostileShapes()
    {
        QFETCH(QString, raw);
        QFETCH(QString, readerText);
        QFETCH(QString, browserText);
        QFETCH(int, maxTables);

        // The reader: prepared on a worker thread, shown and painted on this one.
        qint64 before = resetPeakResident();
        QElapsedTimer clock;
        clock.start();
        {
            EmailBodyView view;
            view.resize(700, 400);
            // Here the preparation itself is under test, not the fall-back for a slow one.
            view.setPreparationLimit(std::chrono::minutes(5));
            QSignalSpy shown(&view, &EmailBodyView::bodyShown);
            view.setEmailHtml(raw, QStringLiteral("texto plano"));
            QVERIFY(shown.wait(300'000));
            QImage page(700, 400, QImage::Format_ARGB32);
            view.render(&page, {}, QRegion(0, 0, 700, 400));
            QVERIFY(!view.showsPlainText());
            QVERIFY2(view.toPlainText().contains(readerText), qPrintable(view.toPlainText().right(200)));
        }
        QVERIFY2(clock.elapsed() < kGuardMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(peakResidentMiB() - before < kGuardMiB, qPrintable(QString::number(peakResidentMiB() - before)));

        const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(raw);
        QVERIFY(prepared);
        QVERIFY2(prepared->html.size() <= kReaderOutput, qPrintable(QString::number(prepared->html.size())));
        const MailStructure reader = mailStructureOf(prepared->html);
        QVERIFY2(reader.formattingDepth <= 12, qPrintable(QString::number(reader.formattingDepth)));
        QVERIFY2(reader.tableDepth <= maxTables, qPrintable(QString::number(reader.tableDepth)));

        // The browser copy: made on a worker thread while this one goes on, with the reader's output bound.
        before = resetPeakResident();
        clock.restart();
        QFutureWatcher<QString> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(emailBrowserPageInBackground(QStringLiteral("Asunto"), raw, QStringLiteral("texto plano"),
            AppLocalizations::current().emailBodyShortened()));
        QVERIFY(finished.wait(300'000));
        QVERIFY2(clock.elapsed() < kGuardMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(peakResidentMiB() - before < kGuardMiB, qPrintable(QString::number(peakResidentMiB() - before)));
        const QString page = watcher.result();
        QVERIFY2(page.size() <= kBrowserOutput, qPrintable(QString::number(page.size())));
        QVERIFY(page.contains(browserText));
        QVERIFY2(mailStructureOf(page).formattingDepth <= 12,
            qPrintable(QString::number(mailStructureOf(page).formattingDepth)));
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
        QTest::newRow("16 nested tables") << tables << "email/reader-nested-tables" << "Nivel 16";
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
            << "<img src=\"https://cdn.example/p.jpg?v=1&width=600\" width=\"100%\">" << "<img src=\"tvimg:0\">"
            << QStringList {"https://cdn.example/p.jpg?v=1&width=600"};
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
                                                  << "<style>td{width:100%;}</style><td>c</td>" << "c" << QStringList {};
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
