// Reading a mail's CSS (tokenizer, allow-list and writing back) against its size, for shapes that make a CSS
// reader do more work than their size: one rule with tens of thousands of declarations, a long style block,
// one declaration repeated in a style attribute, blocks and functions left open thousands deep, comments and
// strings that never end, escapes everywhere.
//
//   bench_email_css [largest size in KB, default 16384]
//
// For each shape and size prints the milliseconds spent by the style-attribute cleaning, the style-sheet cleaning
// (browser copy) and the rule reading (reader) on the CSS alone, then by the whole reader preparation and the
// whole browser copy of a mail holding it (parse and filter included), and the characters of style kept.

#include "features/email/email_body_view.h"
#include "features/email/email_css.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>

using namespace tervanis;

namespace {

struct CssShape
{
    QString name;
    // CSS of about the given size, and whether it goes into a style attribute (else a style block).
    std::function<QString(qsizetype bytes)> make;
    bool attribute = false;
};

QString repeatedTo(const QString &piece, qsizetype bytes)
{
    return piece.repeated(std::max<qsizetype>(1, bytes / piece.size()));
}

QList<CssShape> cssShapes()
{
    return {
        {QStringLiteral("one rule, many declarations"),
            [](qsizetype bytes) {
                QString css = QStringLiteral("p{");
                for (int i = 0; css.size() < bytes; ++i) {
                    css += QStringLiteral("margin-left:%1px;").arg(i);
                }
                return css + QLatin1Char('}');
            }},
        {QStringLiteral("many rules"),
            [](qsizetype bytes) {
                QString css;
                for (int i = 0; css.size() < bytes; ++i) {
                    css += QStringLiteral(".c%1{color:#%2;margin:0 auto;background:url(https://cdn.example/%1.png)}\n")
                               .arg(i)
                               .arg(i % 900 + 100);
                }
                return css;
            }},
        {QStringLiteral("one declaration repeated, attribute"),
            [](qsizetype bytes) { return repeatedTo(QStringLiteral("color:red;"), bytes); }, true},
        {QStringLiteral("hostile functions repeated, attribute"),
            [](qsizetype bytes) {
                return repeatedTo(QStringLiteral("background:0/**/image-set('/local/file' 1x);"), bytes);
            },
            true},
        {QStringLiteral("blocks left open"),
            [](qsizetype bytes) { return QStringLiteral("p{") + repeatedTo(QStringLiteral("{[("), bytes); }},
        {QStringLiteral("media blocks left open"),
            [](qsizetype bytes) { return repeatedTo(QStringLiteral("@media screen{"), bytes); }},
        {QStringLiteral("comment never closed"),
            [](qsizetype bytes) { return QStringLiteral("p{color:red}/*") + repeatedTo(QStringLiteral("x"), bytes); }},
        {QStringLiteral("string never closed"),
            [](qsizetype bytes) {
                return QStringLiteral("p{content:\"") + repeatedTo(QStringLiteral("\\\"x"), bytes);
            }},
        {QStringLiteral("escapes everywhere"),
            [](qsizetype bytes) {
                return QStringLiteral("p{") + repeatedTo(QStringLiteral("\\63olor:\\72 ed;"), bytes) + "}";
            }},
    };
}

qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qsizetype largestKb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 16 * 1024;
    QTextStream out(stdout);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
               .arg(QStringLiteral("shape"), -40)
               .arg(QStringLiteral("KB"), 7)
               .arg(QStringLiteral("attr ms"), 8)
               .arg(QStringLiteral("sheet ms"), 8)
               .arg(QStringLiteral("rules ms"), 8)
               .arg(QStringLiteral("reader ms"), 9)
               .arg(QStringLiteral("browser ms"), 10)
               .arg(QStringLiteral("kept"), 7);
    for (const CssShape &shape : cssShapes()) {
        for (const qsizetype kb : {qsizetype(500), qsizetype(1024), qsizetype(4096), qsizetype(16384)}) {
            if (kb > largestKb) {
                continue;
            }
            const QString css = shape.make(kb * 1024);
            qsizetype kept = 0;
            const qint64 attributeMs = timed([&] { kept = cleanEmailStyleDeclarations(css).size(); });
            qsizetype sheetBudget = kMaxEmailCssChars;
            const qint64 sheetMs = timed([&] {
                const QString sheet = cleanEmailStyleSheet(css, sheetBudget);
                kept = shape.attribute ? kept : sheet.size();
            });
            qsizetype rulesBudget = kMaxEmailCssChars;
            const qint64 rulesMs = timed([&] { readEmailCssStyleRules(css, rulesBudget); });
            QString mail = QStringLiteral("<p>Frase visible.</p>");
            if (shape.attribute) {
                mail = "<p style=\"" + css.toHtmlEscaped() + "\">Frase visible.</p>";
            } else {
                QString text = css;
                mail = "<style>" + text.replace(QLatin1String("</"), QLatin1String("<\\/")) + "</style>" + mail;
            }
            const qint64 readerMs = timed([&] { prepareEmailHtml(mail); });
            const qint64 browserMs = timed([&] { emailBrowserPage(QStringLiteral("Asunto"), mail, QString()); });
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                       .arg(shape.name, -40)
                       .arg(css.size() / 1024, 7)
                       .arg(attributeMs, 8)
                       .arg(sheetMs, 8)
                       .arg(rulesMs, 8)
                       .arg(readerMs, 9)
                       .arg(browserMs, 10)
                       .arg(kept, 7);
            out.flush();
        }
    }
    return 0;
}
