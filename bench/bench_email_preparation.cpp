// Preparing received mail for the reader and the browser copy, against the mail's size, for shapes that make a
// parser or a text layout do more work than their size.
//
//   bench_email_preparation [largest size in KB, default 4096]
//
// For each shape and size prints: the preparation (parse, style step, filter) in ms, the time the reader's
// window spends showing the result (laying it out and painting it on the UI thread), the peak memory of the
// process, the length of what the reader shows and the most formatting elements and tables around one node in
// it; then the browser copy's time, peak memory and length. Each case runs in a process of its own.

#include "core/i18n/app_localizations.h"
#include "features/email/email_body_view.h"
#include "features/email/hostile_mail_shapes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <functional>

using namespace tervanis;
using namespace tervanis::test;

namespace {

struct Shape
{
    QString name;
    std::function<QString(qsizetype bytes)> make;
};

// The reader's columns for one mail.
QString measureReader(const QString &raw)
{
    resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(raw);
    const qint64 prepareMs = clock.elapsed();

    // The view with the preparation already done: what is left is the UI thread's share.
    EmailBodyView view;
    view.resize(700, 400);
    view.setPreparer([prepared](const QString &, const std::atomic_bool &) { return prepared; });
    QEventLoop loop;
    QObject::connect(&view, &EmailBodyView::bodyShown, &loop, &QEventLoop::quit);
    clock.restart();
    view.setEmailHtml(raw, QStringLiteral("texto plano"));
    loop.exec();
    QImage page(700, 400, QImage::Format_ARGB32);
    view.render(&page, {}, QRegion(0, 0, 700, 400));
    const qint64 showMs = clock.elapsed();
    const MailStructure structure = mailStructureOf(prepared ? prepared->html : QString());
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(raw.size() / 1024, 7)
        .arg(prepareMs, 8)
        .arg(showMs, 8)
        .arg(peakResidentMiB(), 7)
        .arg(prepared ? prepared->html.size() / 1024 : -1, 7)
        .arg(structure.formattingDepth, 4)
        .arg(structure.tableDepth, 4);
}

// The browser copy's columns.
QString measureBrowserCopy(const QString &raw)
{
    resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    const QString browser = emailBrowserPage(QStringLiteral("Asunto"), raw, QStringLiteral("texto plano"),
        AppLocalizations::current().emailBodyShortened());
    return QStringLiteral("%1 %2 %3").arg(clock.elapsed(), 8).arg(peakResidentMiB(), 7).arg(browser.size() / 1024, 7);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool single = arguments.value(1) == u"--case";
    const qsizetype largest = (single || arguments.size() < 2 ? 4096 : arguments.value(1).toLongLong()) * 1024;
    const QString ending = QStringLiteral("<p>Fin del correo.</p>");
    QList<std::pair<QString, std::function<QString()>>> cases;
    const QList<Shape> shapes {
        {QStringLiteral("plain paragraphs"),
            [](qsizetype bytes) { return QStringLiteral("<p>Una frase corriente de correo.</p>").repeated(bytes / 36); }},
        {QStringLiteral("font left open"), [&](qsizetype bytes) { return formattingPatternMail("font", bytes, ending); }},
        {QStringLiteral("b left open"), [&](qsizetype bytes) { return formattingPatternMail("b", bytes, ending); }},
        {QStringLiteral("misnested"), [&](qsizetype bytes) { return misnestedMail(int(bytes / 90), ending); }},
        {QStringLiteral("unclosed nesting"),
            [&](qsizetype bytes) { return unclosedNestingMail(int(bytes / 6), ending); }},
        {QStringLiteral("256 attributes a tag"),
            [&](qsizetype bytes) { return manyAttributesMail(int(bytes / 4000), 256, ending); }},
        {QStringLiteral("images"), [&](qsizetype bytes) { return manyImagesMail(int(bytes / 85), ending); }},
    };
    for (const Shape &shape : shapes) {
        for (const qsizetype kilobytes : {100, 250, 1024, 2048, 4096}) {
            if (kilobytes * 1024 <= largest) {
                cases.append({shape.name, [shape, kilobytes] { return shape.make(kilobytes * 1024); }});
            }
        }
    }
    for (const int depth : {8, 12, 16, 24, 32}) {
        cases.append({QStringLiteral("%1 nested tables, a sentence").arg(depth),
            [depth, ending] { return nestedTablesMail(depth, ending); }});
    }
    for (const int depth : {8, 16, 32}) {
        for (const qsizetype kilobytes : {100, 1024}) {
            cases.append({QStringLiteral("%1 nested tables, text").arg(depth),
                [depth, kilobytes] { return nestedTablesWithTextMail(depth, kilobytes * 1024); }});
        }
    }
    for (const int rows : {200, 2000}) {
        cases.append({QStringLiteral("%1 rows spanning 100,000 columns").arg(rows), [rows] {
            return "<table>" + QStringLiteral("<tr><td colspan=\"100000\">celda</td></tr>").repeated(rows) + "</table>";
        }});
    }
    QTextStream out(stdout);
    if (single) {
        const QString raw = cases.value(arguments.value(2).toInt()).second();
        out << (arguments.value(3) == u"reader" ? measureReader(raw) : measureBrowserCopy(raw));
        return 0;
    }
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
               .arg(QStringLiteral("shape"), -34)
               .arg(QStringLiteral("KB in"), 7)
               .arg(QStringLiteral("prep ms"), 8)
               .arg(QStringLiteral("show ms"), 8)
               .arg(QStringLiteral("MiB"), 7)
               .arg(QStringLiteral("KB out"), 7)
               .arg(QStringLiteral("fmt"), 4)
               .arg(QStringLiteral("tbl"), 4)
               .arg(QStringLiteral("copy ms"), 8)
               .arg(QStringLiteral("MiB"), 7)
               .arg(QStringLiteral("KB out"), 7)
        << Qt::endl;
    // Each case in a process of its own, so that its peak memory is its own.
    for (int i = 0; i < cases.size(); ++i) {
        out << cases.at(i).first.leftJustified(34);
        for (const QString part : {QStringLiteral("reader"), QStringLiteral("browser")}) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run.start(app.applicationFilePath(), {QStringLiteral("--case"), QString::number(i), part});
            run.waitForFinished(-1);
            out << QLatin1Char(' ') << QString::fromUtf8(run.readAllStandardOutput());
        }
        out << Qt::endl;
    }
    return 0;
}
