// Opening received mail in the reader and copying it to the browser, as the window does it (the preparation in
// the helper program, with the product's limits), for ordinary mail and for each shape that made a parser or a
// text layout do more work than its size, at 1, 4 and 16 MB.
//
//   bench_email_preparation [largest size in MB, default 16] [shape name...]
//
// For each shape and size prints: how the reader showed the mail (the prepared HTML, or the plain text when the
// helper failed or passed a limit), the time from choosing the mail to its body on screen, the helper's CPU time
// and peak resident memory (getrusage of the collected child), the longest stall of the UI thread while opening
// and while the view is resized (a timer on the UI thread measuring its own lateness), the characters laid out;
// then the browser copy's time, result and the helper's peak memory. Each case runs in a process of its own, so
// that the helper it ran is its only child.

#include "core/i18n/app_localizations.h"
#include "features/email/email_body_view.h"
#include "features/email/hostile_mail_shapes.h"
#include "features/email/mail_prep_protocol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QScrollArea>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <functional>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// The UI thread's longest lateness, as seen by a timer on it that fires every few milliseconds.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(kTickMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this,
            [this] { m_longest = std::max(m_longest, m_sinceTick.restart() - kTickMs); });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    // The longest stall since start, the one still going on included.
    qint64 stop()
    {
        m_longest = std::max(m_longest, m_sinceTick.elapsed() - kTickMs);
        m_timer.stop();
        return std::max<qint64>(0, m_longest);
    }

private:
    static constexpr int kTickMs = 5;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

struct HelperUse
{
    qint64 cpuMs = 0;
    qint64 peakMiB = 0;
};

// What the collected helpers of this process used: CPU time, and the largest peak resident memory.
HelperUse helperUse()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return {qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000,
        qint64(usage.ru_maxrss) / 1024};
}

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The reader's columns for one mail.
QString measureReader(const QString &raw)
{
    // As the pane holds it: in a scrolled column, the view at the body's full height.
    QScrollArea page;
    page.setWidgetResizable(true);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    auto *view = new EmailBodyView;
    layout->addWidget(view);
    layout->addStretch(1);
    page.setWidget(column);
    page.resize(760, 600);
    page.show();
    StallMeter meter;
    QEventLoop shown;
    QObject::connect(view, &EmailBodyView::bodyShown, &shown, &QEventLoop::quit);
    QElapsedTimer clock;
    meter.start();
    clock.start();
    view->setEmailHtml(raw);
    shown.exec();
    QImage picture(760, 600, QImage::Format_ARGB32);
    page.render(&picture);
    const qint64 openMs = clock.elapsed();
    runEventsFor(100);
    const qint64 openStall = meter.stop();
    // The helper has been collected by now (a failed run is ended at once, a finished one has ended).
    runEventsFor(200);
    const HelperUse helper = helperUse();

    meter.start();
    clock.restart();
    for (const int width : {520, 980, 640, 760}) {
        page.resize(width, 600);
        QCoreApplication::processEvents();
        page.render(&picture);
        QCoreApplication::processEvents();
    }
    const qint64 resizeMs = clock.elapsed();
    const qint64 resizeStall = meter.stop();
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(view->showsPlainText() ? QStringLiteral("plain") : QStringLiteral("html"), 5)
        .arg(openMs, 7)
        .arg(helper.cpuMs, 7)
        .arg(helper.peakMiB, 6)
        .arg(openStall, 7)
        .arg(resizeStall, 7)
        .arg(resizeMs, 7)
        .arg(view->document()->characterCount() / 1000, 6);
}

// The browser copy's columns: made by the helper as the pane has it made.
QString measureBrowserCopy(const QString &raw)
{
    QElapsedTimer clock;
    clock.start();
    MailPrepProcess run(MailPrepProcess::defaultProgram(), {QLatin1String(kMailPrepPage)},
        mailPrepPageRequest(QStringLiteral("Asunto"), raw, {}, AppLocalizations::current().emailBodyShortened()),
        MailPrepProcess::defaultLimits());
    QEventLoop done;
    bool ok = false;
    qsizetype length = 0;
    QObject::connect(&run, &MailPrepProcess::finished, &done, [&](bool answered, const QByteArray &answer) {
        const std::optional<QString> page = answered ? readMailPrepPageAnswer(answer) : std::nullopt;
        ok = page.has_value();
        length = page ? page->size() : 0;
        done.quit();
    });
    done.exec();
    const qint64 copyMs = clock.elapsed();
    runEventsFor(200);
    return QStringLiteral("%1 %2 %3 %4")
        .arg(copyMs, 7)
        .arg(ok ? QStringLiteral("page") : QStringLiteral("text"), 5)
        .arg(helperUse().peakMiB, 6)
        .arg(length / 1000, 6);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QList<HostileMailShape> shapes {{QStringLiteral("ordinary paragraphs"),
        [](qsizetype bytes) { return QStringLiteral("<p>Una frase corriente de correo.</p>").repeated(bytes / 36); }}};
    shapes += hostileMailShapes(kOpening, kEnding);
    QTextStream out(stdout);
    if (arguments.value(1) == u"--case") {
        const HostileMailShape shape = shapes.value(arguments.value(2).toInt());
        const QString raw = shape.make(arguments.value(3).toLongLong() * 1024 * 1024);
        out << (arguments.value(4) == u"reader" ? measureReader(raw) : measureBrowserCopy(raw));
        return 0;
    }
    const qsizetype largest = arguments.size() > 1 ? arguments.value(1).toLongLong() : 16;
    const QStringList only = arguments.mid(2);
    out << QStringLiteral("%1 %2 | %3 %4 %5 %6 %7 %8 %9 %10 | %11 %12 %13 %14")
               .arg(QStringLiteral("shape"), -40)
               .arg(QStringLiteral("MB"), 3)
               .arg(QStringLiteral("shown"), 5)
               .arg(QStringLiteral("open ms"), 7)
               .arg(QStringLiteral("cpu ms"), 7)
               .arg(QStringLiteral("MiB"), 6)
               .arg(QStringLiteral("stall o"), 7)
               .arg(QStringLiteral("stall r"), 7)
               .arg(QStringLiteral("rsz ms"), 7)
               .arg(QStringLiteral("kchars"), 6)
               .arg(QStringLiteral("copy ms"), 7)
               .arg(QStringLiteral("copy"), 5)
               .arg(QStringLiteral("MiB"), 6)
               .arg(QStringLiteral("kchars"), 6)
        << Qt::endl;
    for (int i = 0; i < shapes.size(); ++i) {
        if (!only.isEmpty() && !only.contains(shapes.at(i).name)) {
            continue;
        }
        for (const int megabytes : {1, 4, 16}) {
            if (megabytes > largest) {
                continue;
            }
            out << shapes.at(i).name.leftJustified(40) << QStringLiteral(" %1 |").arg(megabytes, 3);
            for (const QString &part : {QStringLiteral("reader"), QStringLiteral("browser")}) {
                QProcess run;
                run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                run.start(app.applicationFilePath(),
                    {QStringLiteral("--case"), QString::number(i), QString::number(megabytes), part});
                run.waitForFinished(-1);
                out << QLatin1Char(' ') << QString::fromUtf8(run.readAllStandardOutput())
                    << (part == u"reader" ? QStringLiteral(" |") : QString());
            }
            out << Qt::endl;
        }
    }
    return 0;
}
