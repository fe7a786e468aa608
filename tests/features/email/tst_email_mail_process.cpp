#include <QTest>

#include "data/providers/messaging_providers.h"
#include "email_fixture.h"
#include "features/email/email_body_view.h"
#include "features/email/email_detail.h"
#include "features/email/mail_prep_protocol.h"
#include "hostile_mail_shapes.h"
#include "support/widget_snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolButton>

#include <cerrno>
#include <csignal>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// The reader gives a mail its deadline (8 s, more in a sanitized build); on two busy cores the plain text after
// it may take a while more to show.
const int kShownWithinMs = int(MailPrepProcess::defaultLimits().deadline.count()) + 30'000;

// A process that has ended and been collected: its id names nothing any more.
bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QString stubProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tervanis_mailprep_stub");
}

QString paragraph(const QString &text)
{
    return QStringLiteral("<p>") + text + QStringLiteral("</p>");
}

// Helpers of this process still running or not yet collected.
int helperChildren()
{
    int children = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid ...
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        if (line.contains(QLatin1String("(tervanis_mailpr")) && fields.value(1) == self) {
            ++children;
        }
    }
    return children;
}

} // namespace

class TestEmailMailProcess : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmailFixture> f;
    QList<QUrl> m_opened;
    MailPrepProgram m_helper;

    EmailDetail *makePane(const QString &id, const QString &html, const QString &text = {})
    {
        f->container().set(selectedEmailProvider,
            std::optional<EmailMessage>(EmailMessage::fromJson(QJsonObject {{"id", id}, {"from_email", "ana@acme.com"},
                {"subject", "Pedido " + id}, {"body_html", html}, {"body_text", text}})));
        auto *pane = new EmailDetail(&f->host);
        pane->resize(760, 700);
        pane->show();
        return pane;
    }

    void useHelper(const MailPrepProgram &helper)
    {
        m_helper = helper;
        f->container().invalidate(emailPrepProgramProvider);
    }

    // The browser copy the pane writes for its mail, once the browser has been asked to open it.
    QString browserCopy(EmailDetail *pane)
    {
        const qsizetype before = m_opened.size();
        pane->action("openInBrowser")->click();
        if (!QTest::qWaitFor([&] { return m_opened.size() > before; }, kShownWithinMs)) {
            return {};
        }
        QFile file(m_opened.constLast().toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QString page = QString::fromUtf8(file.readAll());
        file.remove();
        return page;
    }

private slots:
    void init()
    {
        m_opened.clear();
        m_helper = MailPrepProgram {MailPrepProcess::defaultProgram(), {}, MailPrepProcess::defaultLimits()};
        f = std::make_unique<EmailFixture>(std::vector<kit::Override> {
            emailFileOpenerProvider.overrideWithValue(LocalFileOpener([this](const QUrl &url) {
                m_opened.append(url);
                return true;
            })),
            emailPrepProgramProvider.overrideWith([this](kit::Ref &) { return m_helper; })});
        QVERIFY(f->env.env.started);
        f->standIn().on("GET", "/api/v1/email/inbox").json(mailbox({}));
    }
    void cleanup() { f.reset(); }

    // The helper is built with the program and found where the modules are.
    void helperIsFoundBesideTheProgram()
    {
        const QString program = MailPrepProcess::defaultProgram();
        QVERIFY2(!program.isEmpty(), "no tervanis_mailprep beside the tests");
        QVERIFY(program.endsWith(QStringLiteral("/lib/tervanis/tervanis_mailprep")));
    }

    // The kinds of mail that crashed, froze or outran the window, each as a shape with a size, through the reader
    // (the view as the pane makes it, with the product's own limits) and through the browser copy. Whether the
    // helper prepares such a mail in time or fails, the window goes on, shows the text that must survive, and
    // keeps no helper behind.
    void hostileShapes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("readerText");
        QTest::addColumn<QString>("browserText");
        // The shape, its size, and the text that must survive: the whole mail's end, or when the mail is longer
        // than the reader shows, its start.
        const struct
        {
            const char *shape;
            qsizetype bytes;
            const char *row;
            QString survives;
        } rows[] = {
            {"stray end tags in marquee", 3'900'000, "stray end tags in marquee, 300,000 times (4 MB)", kOpening},
            {"bold around table cells", 1'400'000, "bold around table cells, 1.4 MB", kOpening},
            {"plain text", 10'000'000, "plain text, 10 MB", kOpening},
            {"one line without spaces", 5'000'000, "one line without spaces, 5 MB", kOpening},
            {"unclosed font", 2'000'000, "unclosed font, 2 MB", kOpening},
            {"line breaks", 400'000, "line breaks, 100,000", kOpening},
            {"misnested formatting and blocks", 1'000'000, "misnested formatting and blocks, 1 MB", kOpening},
            {"table rows of 10 cells", 1'040'000, "10,000 table rows of 10 cells", kOpening},
            {"properties in one style rule", 600'000, "60,000 properties in one style rule", kEnding},
            {"one declaration repeated on a paragraph", 1'000'000, "one declaration 100,000 times on a paragraph",
                kEnding},
            {"a style block", 500'000, "a style block of 500 KB", kEnding},
        };
        for (const auto &row : rows) {
            QTest::newRow(row.row)
                << hostileMailShape(QString::fromLatin1(row.shape), kOpening, kEnding).make(row.bytes) << row.survives
                << row.survives;
        }
    }
    void hostileShapes()
    {
        QFETCH(QString, raw);
        QFETCH(QString, readerText);
        QFETCH(QString, browserText);

        EmailDetail *pane = makePane(QStringLiteral("h1"), raw);
        auto *body = pane->messageView()->findChild<EmailBodyView *>();
        QVERIFY(body);
        const qint64 reader = body->preparationProcessId();
        QVERIFY(reader > 0);
        QSignalSpy shown(body, &EmailBodyView::bodyShown);
        QVERIFY(shown.wait(kShownWithinMs));
        QImage page(700, 400, QImage::Format_ARGB32);
        body->render(&page, {}, QRegion(0, 0, 700, 400));
        QVERIFY2(body->toPlainText().contains(readerText), qPrintable(body->toPlainText().left(300)));
        QTRY_VERIFY(processGone(reader));

        const QString copy = browserCopy(pane);
        QVERIFY2(copy.contains(browserText), qPrintable(copy.left(300)));
        QVERIFY(copy.startsWith(QStringLiteral("<!doctype html>")));
        QCOMPARE(body->preparationProcessId(), 0);
    }

    // A helper that fails in any way costs only that mail: the reader and the browser copy show its plain text
    // (bounded: the style block is no text), the helper is gone, and the next mail is prepared as usual.
    void failingHelperShowsThePlainText_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("addressSpace");
        QTest::addColumn<int>("cpuSeconds");
        QTest::addColumn<int>("deadlineMs");
        const MailPrepProcess::Limits product = MailPrepProcess::defaultLimits();
        QTest::newRow("crash") << "--crash" << product.addressSpace << product.cpuSeconds << 60'000;
        QTest::newRow("no answer before the deadline")
            << "--hang" << product.addressSpace << product.cpuSeconds << 1'500;
        QTest::newRow("past its CPU time") << "--spin" << product.addressSpace << 1 << 60'000;
#if !defined(__SANITIZE_ADDRESS__)
        QTest::newRow("past its memory") << "--grow" << qint64(512) * 1024 * 1024 << product.cpuSeconds << 60'000;
#endif
        QTest::newRow("an answer that is none") << "--garbage" << product.addressSpace << product.cpuSeconds << 60'000;
        QTest::newRow("an answer with a list of 4,294,967,280 items")
            << "--huge-list" << product.addressSpace << product.cpuSeconds << 60'000;
        QTest::newRow("an answer with 100,000 image sources")
            << "--many-sources" << product.addressSpace << product.cpuSeconds << 60'000;
        QTest::newRow("an answer with a picture of 520 x 60,000")
            << "--tall-image" << product.addressSpace << product.cpuSeconds << 60'000;
        QTest::newRow("no HTML parser") << "--no-parser" << product.addressSpace << product.cpuSeconds << 60'000;
        QTest::newRow("no helper") << "" << product.addressSpace << product.cpuSeconds << 60'000;
    }
    void failingHelperShowsThePlainText()
    {
        QFETCH(QString, mode);
        QFETCH(qint64, addressSpace);
        QFETCH(int, cpuSeconds);
        QFETCH(int, deadlineMs);
        useHelper({mode.isEmpty() ? QString() : stubProgram(), mode.isEmpty() ? QStringList() : QStringList {mode},
            {addressSpace, cpuSeconds, std::chrono::milliseconds(deadlineMs)}});
        const QString html = QStringLiteral("<style>p{color:red}</style><p>Hola &amp; adiós</p><p>equipo</p>");
        QElapsedTimer clock;
        clock.start();
        EmailDetail *pane = makePane(QStringLiteral("f1"), html);
        auto *body = pane->messageView()->findChild<EmailBodyView *>();
        const qint64 helper = body->preparationProcessId();
        QSignalSpy shown(body, &EmailBodyView::bodyShown);
        QVERIFY(shown.wait(kShownWithinMs));
        // Ended by what failed, not by the minute the deadline allows.
        QVERIFY2(clock.elapsed() < 45'000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(body->showsPlainText());
        QCOMPARE(body->toPlainText(), QStringLiteral("Hola & adiós\n\nequipo"));
        if (helper > 0) {
            QTRY_VERIFY(processGone(helper));
        }
        const QString copy = browserCopy(pane);
        QVERIFY2(copy.contains(QStringLiteral(
                     "<pre style=\"white-space:pre-wrap;font-family:sans-serif\">Hola & adiós\n\nequipo</pre>")),
            qPrintable(copy));

        // The next mail, with the real helper.
        useHelper({MailPrepProcess::defaultProgram(), {}, MailPrepProcess::defaultLimits()});
        EmailDetail *next = makePane(QStringLiteral("f2"), QStringLiteral("<p>Adiós</p>"));
        auto *nextBody = next->messageView()->findChild<EmailBodyView *>();
        QSignalSpy nextShown(nextBody, &EmailBodyView::bodyShown);
        QVERIFY(nextShown.wait(kShownWithinMs));
        QVERIFY(!nextBody->showsPlainText());
        QCOMPARE(nextBody->toPlainText().trimmed(), QStringLiteral("Adiós"));
    }

    // A mail left while it is being prepared (another mail chosen, the pane or the view gone) leaves no helper
    // and no thread working, and its late answer shows nowhere.
    void leftMailLeavesNothingRunning()
    {
        useHelper({stubProgram(), {QStringLiteral("--hang")}, MailPrepProcess::defaultLimits()});
        EmailDetail *pane = makePane(QStringLiteral("l1"), paragraph(QStringLiteral("Primero")));
        const int threads = threadCount();
        auto *first = pane->messageView()->findChild<EmailBodyView *>();
        const qint64 firstHelper = first->preparationProcessId();
        QVERIFY(firstHelper > 0);
        QVERIFY(!processGone(firstHelper));

        // Another mail chosen in the list.
        f->container().set(selectedEmailProvider,
            std::optional<EmailMessage>(EmailMessage::fromJson(
                QJsonObject {{"id", "l2"}, {"subject", "Segundo"}, {"body_html", paragraph("Segundo")}})));
        QTRY_VERIFY(processGone(firstHelper));
        EmailBodyView *second = nullptr;
        QTRY_VERIFY((second = pane->messageView()->findChild<EmailBodyView *>()) != nullptr && second != first);
        const qint64 secondHelper = second->preparationProcessId();
        QVERIFY(secondHelper > 0);

        // The browser copy under way and the pane closed: both helpers end, nothing is written or opened.
        pane->action("openInBrowser")->click();
        QTest::qWait(200);
        delete pane;
        QTRY_VERIFY(processGone(secondHelper));
        QTest::qWait(500);
        QVERIFY(m_opened.isEmpty());
        QTRY_COMPARE(helperChildren(), 0);
        QCOMPARE(threadCount(), threads);

        // A view destroyed while its helper runs.
        auto view = std::make_unique<EmailBodyView>();
        view->setPreparationProgram(stubProgram(), {QStringLiteral("--hang")});
        view->setEmailHtml(paragraph(QStringLiteral("Tercero")));
        const qint64 third = view->preparationProcessId();
        QVERIFY(third > 0);
        view.reset();
        QTRY_VERIFY(processGone(third));
        QCOMPARE(threadCount(), threads);
    }

    // Inline pictures reach the window fitted within 520 x 2000 pixels each and 8 megapixels a mail: one far
    // taller than wide is made narrower; one too large to decode (over 16 megapixels) and those past the mail's
    // share are left out, and the mail says it is shortened. The window reads them back within the same bounds
    // and shows the mail.
    void inlineImagesAreBounded_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("images");
        QTest::addColumn<bool>("shortened");
        const auto picture = [](QSize size) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return QStringLiteral("<img src=\"data:image/png;base64,") + pngBase64Of(image) + QStringLiteral("\">");
        };
        const QString opening = paragraph(kOpening);
        const QString ending = paragraph(kEnding);
        QTest::newRow("one picture of 300 x 12,000 in one colour")
            << opening + picture({300, 12'000}) + ending << 1 << false;
        QTest::newRow("one picture of 520 x 60,000 in one colour")
            << opening + picture({520, 60'000}) + ending << 0 << true;
        QTest::newRow("40 pictures of 520 x 2,000")
            << opening + picture({520, 2'000}).repeated(40) + ending << 7 << true;
        QTest::newRow("ten pictures of 300 x 200")
            << opening + picture({300, 200}).repeated(10) + ending << 10 << false;
    }
    void inlineImagesAreBounded()
    {
        QFETCH(QString, raw);
        QFETCH(int, images);
        QFETCH(bool, shortened);
        const auto withinBounds = [](const QList<QImage> &pictures) {
            qint64 pixels = 0;
            for (const QImage &picture : pictures) {
                if (picture.isNull() || picture.width() > 520 || picture.height() > 2'000) {
                    return false;
                }
                pixels += qint64(picture.width()) * picture.height();
            }
            return pixels <= 8'000'000;
        };
        // What the helper answers, as the window reads it.
        const std::optional<QByteArray> answer
            = answerMailPrepRequest(QLatin1String(kMailPrepReader), mailPrepRequestBytes(mailPrepReaderRequest(raw)));
        QVERIFY(answer);
        const std::optional<PreparedEmailHtml> prepared = readMailPrepReaderAnswer(*answer);
        QVERIFY(prepared);
        QCOMPARE(prepared->images.size(), images);
        QCOMPARE(prepared->shortened, shortened);
        QVERIFY(withinBounds(prepared->images.values()));

        // Through the window, with the helper.
        EmailDetail *pane = makePane(QStringLiteral("i1"), raw);
        auto *body = pane->messageView()->findChild<EmailBodyView *>();
        QSignalSpy shown(body, &EmailBodyView::bodyShown);
        QVERIFY(shown.wait(kShownWithinMs));
        QVERIFY(!body->showsPlainText());
        QVERIFY(body->toPlainText().contains(kEnding));
        QImage page(700, 400, QImage::Format_ARGB32);
        body->render(&page, {}, QRegion(0, 0, 700, 400));
        QList<QImage> shownPictures;
        for (int i = 0; i < prepared->sources.size(); ++i) {
            const QImage picture = body->document()
                                       ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("tvimg:%1").arg(i)))
                                       .value<QImage>();
            if (!picture.isNull() && picture.size() != QSize(1, 1)) {
                shownPictures << picture;
            }
        }
        QCOMPARE(shownPictures.size(), images);
        QVERIFY(withinBounds(shownPictures));
    }

    // The fall-back text is bounded as the prepared HTML is, whatever the text body or the HTML holds.
    void plainTextIsBounded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("text body of 10 MB")
            << QStringLiteral("palabra ").repeated(1'250'000) << QString() << "palabra palabra" << true;
        QTest::newRow("a line of 5 MB") << QString() << paragraph(QStringLiteral("a").repeated(5'000'000)) << "aaaa"
                                        << true;
        QTest::newRow("100,000 line breaks then text")
            << QString() << QStringLiteral("<br>").repeated(100'000) + kEnding << kEnding << false;
        QTest::newRow("a style block of 2 MB then text")
            << QString() << "<style>" + QStringLiteral("p{}").repeated(700'000) + "</style>" + kEnding << kEnding
            << false;
        QTest::newRow("markup of 16 MB before the text")
            << QString() << QStringLiteral("<b>").repeated(5'600'000) + kEnding << QString() << true;
        // More line breaks than the text kept can hold: the cut falls between two of them.
        QTest::newRow("a million line breaks then text")
            << QString() << QStringLiteral("<br>").repeated(1'000'000) + kEnding << QString() << true;
        // Breaks never fall inside a character written as two code units.
        QTest::newRow("a run of emoji after a letter")
            << QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(2'000) << QString() << "a" << false;
        QTest::newRow("a short mail") << QStringLiteral("Hola\r\n\r\n\r\n\r\n\r\nequipo") << QString()
                                      << "Hola\n\n\nequipo" << false;
    }
    void plainTextIsBounded()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QFETCH(QString, starts);
        QFETCH(bool, shortened);
        const BoundedEmailText bounded = boundedEmailText(text, html);
        QVERIFY2(bounded.text.startsWith(starts), qPrintable(bounded.text.left(100)));
        QCOMPARE(bounded.shortened, shortened);
        QVERIFY(bounded.text.size() <= 100'000 + 100'000 / 80);
        QVERIFY(bounded.text.count(QLatin1Char('\n')) < 3'000);
        // No run of more than 80 characters without a place to break the line, and no character cut in two.
        int run = 0;
        int longest = 0;
        for (qsizetype i = 0; i < bounded.text.size(); ++i) {
            const QChar c = bounded.text.at(i);
            QVERIFY2(!c.isLowSurrogate() || (i > 0 && bounded.text.at(i - 1).isHighSurrogate()),
                qPrintable(QString::number(i)));
            run = c.isSpace() || c == QChar(0x200B) ? 0 : run + (c.isLowSurrogate() ? 0 : 1);
            longest = std::max(longest, run);
        }
        QVERIFY2(longest <= 80, qPrintable(QString::number(longest)));
    }

    // What the agent sees when a mail is shown as its plain text.
    void plainTextPicture()
    {
        useHelper({stubProgram(), {QStringLiteral("--crash")}, MailPrepProcess::defaultLimits()});
        EmailDetail *pane = makePane(QStringLiteral("p1"),
            QStringLiteral("<p>Hola equipo,</p><p>el pedido sale mañana.</p>") + QStringLiteral("x").repeated(300),
            QString());
        auto *body = pane->messageView()->findChild<EmailBodyView *>();
        QSignalSpy shown(body, &EmailBodyView::bodyShown);
        QVERIFY(shown.wait(kShownWithinMs));
        QVERIFY(body->showsPlainText());
        QVERIFY(!snapshot(&f->host, "email/reader-helper-failed", QSize(900, 600)).isEmpty());
    }
};

QTEST_MAIN(TestEmailMailProcess)
#include "tst_email_mail_process.moc"
