#include <QTest>

#include "core/theme/app_theme.h"
#include "features/email/email_body_view.h"
#include "features/email/email_html_filter.h"
#include "support/test_paths.h"
#include "support/widget_snapshot.h"

#include <QDir>
#include <QVBoxLayout>
#include <QRegularExpression>

#include <gumbo.h>

using namespace tervanis;

namespace {

QString corpusDir()
{
    return tervanis::testsupport::sourcePath(QStringLiteral("tests/features/email/corpus"));
}

QString corpusFile(const QString &name)
{
    QFile file(corpusDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Address text as a browser reads it: blanks and control characters gone, lower case.
QString compactLower(const QString &text)
{
    static const QRegularExpression ignored(QStringLiteral("[\\x00-\\x20\\x7f]"));
    return QString(text).remove(ignored).toLower();
}

// What the filter wrote, read back by the same parser a browser would use; every element's tag and attributes.
struct ParsedElement
{
    QString tag;
    bool html = true;
    QList<QPair<QString, QString>> attributes;
    QString text; // for style blocks
};

QList<ParsedElement> elementsOf(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output = gumbo_parse(utf8.constData());
    QList<ParsedElement> out;
    QList<const GumboNode *> pending {output->root};
    while (!pending.isEmpty()) {
        const GumboNode *node = pending.takeLast();
        if (node->type != GUMBO_NODE_ELEMENT) {
            continue;
        }
        const GumboElement &element = node->v.element;
        ParsedElement parsed;
        if (element.tag == GUMBO_TAG_UNKNOWN) {
            GumboStringPiece original = element.original_tag;
            gumbo_tag_from_original_text(&original);
            parsed.tag = QString::fromUtf8(original.data, qsizetype(original.length)).toLower();
        } else {
            parsed.tag = QString::fromLatin1(gumbo_normalized_tagname(element.tag));
        }
        parsed.html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            parsed.attributes.append({QString::fromUtf8(attribute->name), QString::fromUtf8(attribute->value)});
        }
        for (unsigned i = 0; i < element.children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
            pending.append(child);
            if (child->type == GUMBO_NODE_TEXT) {
                parsed.text += QString::fromUtf8(child->v.text.text);
            }
        }
        out.append(parsed);
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return out;
}

// Everything a browser or the reader could run, follow into a script, submit, refresh to or load from
// elsewhere. Returns a description of the first thing found, or an empty text.
QString activeContentIn(const QString &html, bool reader)
{
    static const QSet<QString> activeTags {"script", "iframe", "frame", "frameset", "object", "embed", "applet",
        "form", "input", "button", "select", "textarea", "meta", "base", "link", "svg", "math", "noscript",
        "template", "isindex", "video", "audio", "source", "portal", "xmp"};
    static const QSet<QString> loadingAttributes {"srcset", "formaction", "action", "poster", "xlink:href", "data",
        "dynsrc", "lowsrc", "srcdoc", "http-equiv", "form"};
    static const QStringList scriptSchemes {"javascript:", "vbscript:", "data:text", "data:image/svg"};
    for (const ParsedElement &element : elementsOf(html)) {
        if (!element.html || activeTags.contains(element.tag)) {
            return QStringLiteral("element ") + element.tag;
        }
        if (element.tag == u"style") {
            const QString css = compactLower(element.text);
            if (reader || css.contains("javascript") || css.contains("expression(") || css.contains("@import")) {
                return QStringLiteral("style block ") + element.text;
            }
        }
        for (const auto &[name, value] : element.attributes) {
            const QString compact = compactLower(value);
            if (name.startsWith(QLatin1String("on")) || loadingAttributes.contains(name)) {
                return QStringLiteral("attribute ") + name;
            }
            for (const QString &scheme : scriptSchemes) {
                if (compact.startsWith(scheme)) {
                    return QStringLiteral("address ") + name + QStringLiteral("=") + value;
                }
            }
            if (name == u"style"
                && (compact.contains("javascript") || compact.contains("expression(")
                    || compact.contains("behavior") || compact.contains("binding") || compact.contains("\\"))) {
                return QStringLiteral("style ") + value;
            }
            if (reader && element.tag == u"img" && name == u"src" && !value.startsWith(QLatin1String("tvimg:"))) {
                return QStringLiteral("image loaded by the renderer ") + value;
            }
        }
    }
    return {};
}

QString readerHtml(const QString &raw)
{
    return prepareEmailHtml(raw).html;
}

QString browserHtml(const QString &raw)
{
    EmailHtmlFilterOptions options;
    options.keepStyleBlocks = true;
    return filterEmailHtml(raw, options);
}

QMap<QString, int> tagCounts(const QString &html)
{
    QMap<QString, int> counts;
    for (const ParsedElement &element : elementsOf(html)) {
        ++counts[element.tag];
    }
    return counts;
}

} // namespace

class TestEmailHtmlFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::apply(AppBrightness::light); }

    void hostileCorpusLosesAllActiveContent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("reader");
        const QStringList files = QDir(corpusDir()).entryList({"hostile_*.html"}, QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 10);
        for (const QString &file : files) {
            QTest::newRow(qPrintable(file + " reader")) << file << true;
            QTest::newRow(qPrintable(file + " browser")) << file << false;
        }
    }
    void hostileCorpusLosesAllActiveContent()
    {
        QFETCH(QString, file);
        QFETCH(bool, reader);
        const QString raw = corpusFile(file);
        QVERIFY(!raw.isEmpty());
        QVERIFY2(!activeContentIn(raw, reader).isEmpty(), "the corpus file is not hostile");
        const QString out = reader ? readerHtml(raw) : browserHtml(raw);
        const QString found = activeContentIn(out, reader);
        QVERIFY2(found.isEmpty(), qPrintable(found + "\n" + out));
        // Written once more, the result is the same: nothing hides behind a second parse.
        const QString again = browserHtml(out);
        QCOMPARE(browserHtml(again), again);
        QVERIFY(activeContentIn(again, false).isEmpty());
    }

    void keepsWhatIsSafe_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("entity in a link is decoded once and written once")
            << "<a href=\"https://shop.example/p?id=1&amp;utm=mail\">x</a>"
            << "<a href=\"https://shop.example/p?id=1&amp;utm=mail\">x</a>";
        QTest::newRow("event attribute dropped, link kept")
            << "<a href=\"https://example.com\" onclick=\"alert(1)\">ok</a>" << "<a href=\"https://example.com\">ok</a>";
        QTest::newRow("slash separated event attribute")
            << "<img/src=\"https://cdn.example/a.png\"/onerror=alert(1)>" << "<img src=\"https://cdn.example/a.png\">";
        QTest::newRow("entity-encoded script link dropped")
            << "<a href=\"&#106;avascript:alert(1)\">x</a>" << "<a>x</a>";
        QTest::newRow("nested tags leave inert text") << "<scr<iframe>ipt>alert(1)</scr</iframe>ipt>"
                                                       << "ipt&gt;alert(1)ipt&gt;";
        QTest::newRow("relative and mail links kept")
            << "<a href=\"/rel\">r</a><a href=\"mailto:a@b.example\">m</a>"
            << "<a href=\"/rel\">r</a><a href=\"mailto:a@b.example\">m</a>";
        QTest::newRow("new window without the opener")
            << "<a href=\"https://a.example\" target=\"_blank\" rel=\"opener\">a</a>"
            << "<a href=\"https://a.example\" target=\"_blank\" rel=\"noopener noreferrer\">a</a>";
        QTest::newRow("form controls dropped, their text around kept")
            << "<form action=\"https://phish.example\"><p>Hola</p><input name=\"p\"></form>" << "<p>Hola</p>";
        QTest::newRow("table layout attributes kept")
            << "<table width=\"100%\" cellpadding=\"4\" bgcolor=\"#fff\"><tr><td colspan=\"2\" align=\"right\">t</td></tr></table>"
            << "<table width=\"100%\" cellpadding=\"4\" bgcolor=\"#fff\"><tbody><tr><td colspan=\"2\" align=\"right\">t</td></tr></tbody></table>";
        QTest::newRow("safe style kept") << "<p style=\"color: #333; background: url(https://cdn.example/b.png)\">s</p>"
                                         << "<p style=\"color: #333; background: url(https://cdn.example/b.png)\">s</p>";
        QTest::newRow("escaped script in style dropped") << "<p style=\"background:url('j\\61vascript:x')\">s</p>"
                                                          << "<p>s</p>";
        QTest::newRow("text is escaped") << "<p>1 &lt; 2 &amp;&amp; \"x\"</p>"
                                         << "<p>1 &lt; 2 &amp;&amp; &quot;x&quot;</p>";
    }
    void keepsWhatIsSafe()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(filterEmailHtml(raw), expected);
    }

    void readerImagesLoadTheDecodedAddress()
    {
        const PreparedEmailHtml prepared = prepareEmailHtml(
            "<img src=\"https://cdn.example/i.png?w=600&amp;h=200\" width=\"640\"><img src=\"cid:part1\"><img src=\"javascript:x\">");
        QCOMPARE(prepared.sources, QStringList {"https://cdn.example/i.png?w=600&h=200"});
        QCOMPARE(prepared.html, "<img src=\"tvimg:0\">");
    }

    void deepNestingIsWrittenWithoutExhaustingTheStack()
    {
        const int depth = 50000;
        const QString raw = QStringLiteral("<div>").repeated(depth) + QStringLiteral("fondo")
            + QStringLiteral("</div>").repeated(depth);
        const QString out = filterEmailHtml(raw);
        QVERIFY(out.contains("fondo"));
        QVERIFY(out.startsWith("<div><div>"));
    }

    void ordinaryMailsKeepTheirLayout_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("newsletter") << "ordinary_newsletter.html";
        QTest::newRow("reply") << "ordinary_reply.html";
    }
    void ordinaryMailsKeepTheirLayout()
    {
        QFETCH(QString, file);
        const QString raw = corpusFile(file);
        const QString out = browserHtml(raw);
        QVERIFY2(activeContentIn(out, false).isEmpty(), qPrintable(out));
        const QMap<QString, int> before = tagCounts(raw);
        const QMap<QString, int> after = tagCounts(out);
        for (const char *tag : {"table", "tr", "td", "th", "a", "img", "b", "strong", "p", "ul", "li", "span",
                 "blockquote", "div", "br", "style"}) {
            QVERIFY2(after.value(tag) == before.value(tag), tag);
        }
        // Their style blocks, classes and links are there as written.
        QVERIFY(out.contains("<style>"));
        QVERIFY(out.contains("class=\"MsoNormal\"") || out.contains("class=\"wrapper\""));
        QVERIFY(out.contains("&amp;utm") || out.contains("&amp;v=2"));
        QVERIFY(!out.contains("&amp;amp;"));
    }

    void ordinaryMailPictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("dark");
        for (const char *file : {"ordinary_newsletter", "ordinary_reply"}) {
            QTest::newRow(qPrintable(QString(file) + " light")) << QString(file) << false;
            QTest::newRow(qPrintable(QString(file) + " dark")) << QString(file) << true;
        }
    }
    void ordinaryMailPictures()
    {
        QFETCH(QString, file);
        QFETCH(bool, dark);
        AppTheme::apply(dark ? AppBrightness::dark : AppBrightness::light);
        QWidget page;
        page.setObjectName("mailPage");
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        auto *view = new EmailBodyView;
        layout->addWidget(view);
        layout->addStretch(1);
        view->setEmailHtml(corpusFile(file + ".html"));
        const QString path = test::snapshot(&page, "email/" + file + (dark ? "-dark" : "-light"), QSize(760, 820));
        QVERIFY(!path.isEmpty());
        QVERIFY(view->toPlainText().contains(file == "ordinary_reply" ? "Mariana Ortiz" : "Seguir mi envío"));
        AppTheme::apply(AppBrightness::light);
    }
};

QTEST_MAIN(TestEmailHtmlFilter)
#include "tst_email_html_filter.moc"
