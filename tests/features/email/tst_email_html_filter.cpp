/*
 * Checks the mail HTML filter and the reader view built on it, in large part by parsing the output
 * again with Gumbo and judging the tree. Two outputs are compared with the same rules: the
 * reader's, where style blocks are merged into the elements and images become tvimg: numbers, and
 * the browser's, which keeps style blocks. activeContentIn is the judge for both, and it must also
 * find something in the raw corpus files, or its silence would prove nothing. Tests of the view
 * wait for bodyShown, since preparation runs on a pool thread. The theme is shared by the whole
 * run, so a test that changes it puts the light one back.
 */
#include <QTest>

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "features/email/email_body_view.h"
#include "features/email/email_html_filter.h"
#include "features/email/hostile_mail_shapes.h"
#include "support/test_paths.h"
#include "support/widget_snapshot.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gumbo.h>

using namespace tervanis;

namespace {

QString corpusDir()
{
    return tervanis::testsupport::sourcePath(QStringLiteral("tests/features/email/corpus"));
}

// A file that cannot be read gives an empty text and no failure of its own, so a caller that
// depends on the content has to check for that.
QString corpusFile(const QString &name)
{
    QFile file(corpusDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Address text as a browser reads it: blanks and control characters gone, lower case.
QString compactLower(const QString &text)
{
    // The range \x00-\x20 takes in tab, line ends and the blank, so an address split by a line
    // break, "java", newline, "script:", is joined again and a plain prefix comparison finds it.
    static const QRegularExpression ignored(QStringLiteral("[\\x00-\\x20\\x7f]"));
    return QString(text).remove(ignored).toLower();
}

// What the filter wrote, read back by the same parser a browser would use; every element's tag and attributes.
struct ParsedElement
{
    QString tag;
    // False for what the parser placed in the SVG or MathML namespace. activeContentIn rejects
    // such an element whatever its tag is.
    bool html = true;
    QList<QPair<QString, QString>> attributes;
    QString text; // for style blocks
};

// Uses a list as a stack instead of recursion, so the nesting of a mail cannot exhaust the call
// stack. Children are taken from the end, which means the result is not in document order; it
// suits callers that search or count.
QList<ParsedElement> elementsOf(const QString &html)
{
    // Must outlive the tree, because original_tag points into this buffer and not into a copy.
    // gumbo_parse measures its input as a C string, so it reads up to the first NUL byte.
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
        // Gumbo has numbers for a fixed set of tags. For others the name is cut out of the source
        // text: <Foo x=1> gives foo.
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
                // Takes the direct text children, which is where the parser puts the content of a
                // style element. The same nodes also go onto the stack and are skipped there by
                // the type check.
                parsed.text += QString::fromUtf8(child->v.text.text);
            }
        }
        out.append(parsed);
    }
    // Has to come last: names and values were copied into QStrings before the tree is freed. The
    // options must be the ones gumbo_parse used, since they carry the functions for allocating and
    // freeing.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return out;
}

// Every url() of compact, lower-case CSS names a web image or inline raster data: nothing local or relative.
bool cssLoadsOnlyImages(const QString &compact)
{
    static const QRegularExpression url(QStringLiteral("url\\(['\"]?([^'\")]*)"));
    // SVG is not in the list, since it can load further addresses itself. The end character
    // matters too: png must be followed by ; or a comma, so a longer type name that starts alike
    // does not match.
    static const QRegularExpression allowed(QStringLiteral("^(https?:|data:image/(png|jpe?g|gif|webp|bmp)[;,])"));
    for (auto it = url.globalMatch(compact); it.hasNext();) {
        if (!allowed.match(it.next().captured(1)).hasMatch()) {
            return false;
        }
    }
    return true;
}

// Everything a browser or the reader could run, follow into a script, submit, refresh to or load from
// elsewhere. Returns a description of the first thing found, or an empty text.
QString activeContentIn(const QString &html, bool reader)
{
    // The reader is held to two stricter rules than the browser copy: it may have no style block
    // at all, and its images must have tvimg: addresses. The rest of the checks are shared.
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
            // For the reader a style block is a finding whatever it says, because its rules should
            // have been written into the elements by then.
            if (reader || css.contains("javascript") || css.contains("expression(") || css.contains("@import")) {
                return QStringLiteral("style block ") + element.text;
            }
        }
        for (const auto &[name, value] : element.attributes) {
            const QString compact = compactLower(value);
            // HTML event attributes share the prefix "on", so the prefix stands for the whole
            // family and no list of them has to be kept up to date.
            if (name.startsWith(QLatin1String("on")) || loadingAttributes.contains(name)) {
                return QStringLiteral("attribute ") + name;
            }
            for (const QString &scheme : scriptSchemes) {
                // Applied to the start of each attribute's value, not just to href. A search
                // inside the value would also hit ordinary links that have such a word in their
                // query.
                if (compact.startsWith(scheme)) {
                    return QStringLiteral("address ") + name + QStringLiteral("=") + value;
                }
            }
            // A backslash is a finding by itself: with CSS escapes a word can be spelled so that
            // the plain comparisons miss it, as in j\61vascript.
            if (name == u"style"
                && (compact.contains("javascript") || compact.contains("expression(")
                    || compact.contains("behavior") || compact.contains("binding") || compact.contains("\\"))) {
                return QStringLiteral("style ") + value;
            }
            if (name == u"style" && !cssLoadsOnlyImages(compact)) {
                return QStringLiteral("style loading ") + value;
            }
            if (reader && element.tag == u"img" && name == u"src" && !value.startsWith(QLatin1String("tvimg:"))) {
                return QStringLiteral("image loaded by the renderer ") + value;
            }
        }
    }
    return {};
}

// When preparation returns nothing, this gives markup that activeContentIn reports, so a mail that
// was not prepared cannot pass for one without active content.
QString readerHtml(const QString &raw)
{
    const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(raw);
    return prepared ? prepared->html : QStringLiteral("<script>not prepared</script>");
}

// The reader's view with its resource hook watched: its own images (and web images, which it answers with a
// placeholder or fetches itself) go to the view; any other request is a fault, recorded and answered here so
// that a fault cannot make the document read what the mail names.
class WatchedBodyView : public EmailBodyView
{
public:
    QStringList faults;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        const bool image = type == QTextDocument::ImageResource;
        const QString scheme = name.scheme();
        if (image && (scheme == u"tvimg" || scheme == u"http" || scheme == u"https")) {
            const QVariant answer = EmailBodyView::loadResource(type, name);
            if (answer.isNull()) {
                faults << QStringLiteral("null answer (the document would load it) for ") + name.toString();
            }
            return answer;
        }
        faults << QStringLiteral("request of type %1 for %2").arg(type).arg(name.toString());
        // The answer has the kind that was asked for, a picture or a text, and is not null, so the
        // document takes it as final.
        return image ? QVariant(QImage(1, 1, QImage::Format_ARGB32)) : QVariant(QString());
    }
};

QString pngBase64(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return tervanis::test::pngBase64Of(image);
}

// A picture that does not compress: its address is about as long as its pixels are many.
QString noisePngBase64(QSize size)
{
    // At 600 by 400 this gives 240,000 pixels with three noisy bytes each: about 720 KB of
    // picture, or some 960,000 characters of base64.
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The seed is fixed, so the picture is the same in each run, and unsigned arithmetic
            // wraps at 32 bits by definition. The shift drops the low byte and leaves room for the
            // opaque ff that Format_RGB32 needs on top.
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    return tervanis::test::pngBase64Of(image);
}

// Differs from the plain filterEmailHtml call in one option: style blocks stay, because a browser
// applies them itself.
QString browserHtml(const QString &raw)
{
    EmailHtmlFilterOptions options;
    options.keepStyleBlocks = true;
    return filterEmailHtml(raw, options);
}

// Counted on the parsed tree, so elements that the parser adds, such as html, body or tbody, are
// in the counts of input and output alike and do not show up as a difference.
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
        // A wrong directory would give an empty list, and so no rows and nothing tested; the
        // minimum turns that into a failure.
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
        // The raw file must trip the same detector in the same mode first. Without this, an empty
        // finding on the output could also mean that the detector does not know the trick.
        QVERIFY2(!activeContentIn(raw, reader).isEmpty(), "the corpus file is not hostile");
        const QString out = reader ? readerHtml(raw) : browserHtml(raw);
        const QString found = activeContentIn(out, reader);
        QVERIFY2(found.isEmpty(), qPrintable(found + "\n" + out));
        // Written once more, the result is the same: nothing hides behind a second parse.
        const QString again = browserHtml(out);
        // Stability is asked for from the second writing on, not of the first output, which for
        // the reader is in another form: its images have tvimg: addresses.
        QCOMPARE(browserHtml(again), again);
        QVERIFY(activeContentIn(again, false).isEmpty());
    }

    void keepsWhatIsSafe_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        // Parsing turns &amp; into & and writing turns it back. Escaping the text without decoding
        // it first would give &amp;amp; and break the link.
        QTest::newRow("entity in a link is decoded once and written once")
            << "<a href=\"https://shop.example/p?id=1&amp;utm=mail\">x</a>"
            << "<a href=\"https://shop.example/p?id=1&amp;utm=mail\">x</a>";
        QTest::newRow("event attribute dropped, link kept")
            << "<a href=\"https://example.com\" onclick=\"alert(1)\">ok</a>" << "<a href=\"https://example.com\">ok</a>";
        // An HTML parser takes a slash between attributes for a separator, so onerror is an
        // attribute of its own here although there is no blank before it.
        QTest::newRow("slash separated event attribute")
            << "<img/src=\"https://cdn.example/a.png\"/onerror=alert(1)>" << "<img src=\"https://cdn.example/a.png\">";
        // &#106; is the letter j, so after parsing the address reads javascript:alert(1). The
        // check has to work on the decoded value.
        QTest::newRow("entity-encoded script link dropped")
            << "<a href=\"&#106;avascript:alert(1)\">x</a>" << "<a>x</a>";
        // The first > ends the odd start tag "<scr<iframe>", so no script element comes about. The
        // unknown element goes, and what is left, "ipt>alert(1)" and "ipt>", is plain text with
        // its > escaped.
        QTest::newRow("nested tags leave inert text") << "<scr<iframe>ipt>alert(1)</scr</iframe>ipt>"
                                                       << "ipt&gt;alert(1)ipt&gt;";
        QTest::newRow("relative and mail links kept")
            << "<a href=\"/rel\">r</a><a href=\"mailto:a@b.example\">m</a>"
            << "<a href=\"/rel\">r</a><a href=\"mailto:a@b.example\">m</a>";
        // The mail's own rel is replaced and not extended; opener must not be left standing beside
        // noopener.
        QTest::newRow("new window without the opener")
            << "<a href=\"https://a.example\" target=\"_blank\" rel=\"opener\">a</a>"
            << "<a href=\"https://a.example\" target=\"_blank\" rel=\"noopener noreferrer\">a</a>";
        QTest::newRow("form controls dropped, their text around kept")
            << "<form action=\"https://phish.example\"><p>Hola</p><input name=\"p\"></form>" << "<p>Hola</p>";
        // The mail has no tbody. The parser adds it, as a browser would, so it belongs in the
        // expected text.
        QTest::newRow("table layout attributes kept")
            << "<table width=\"100%\" cellpadding=\"4\" bgcolor=\"#fff\"><tr><td colspan=\"2\" align=\"right\">t</td></tr></table>"
            << "<table width=\"100%\" cellpadding=\"4\" bgcolor=\"#fff\"><tbody><tr><td colspan=\"2\" align=\"right\">t</td></tr></tbody></table>";
        QTest::newRow("safe style kept") << "<p style=\"color: #333; background: url(https://cdn.example/b.png)\">s</p>"
                                         << "<p style=\"color: #333; background: url(https://cdn.example/b.png)\">s</p>";
        // \61 is the CSS escape for a, so the address reads javascript:x. The element loses its
        // style attribute as a whole and not just the url.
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
        const std::optional<PreparedEmailHtml> prepared
            = prepareEmailHtml("<img src=\"https://cdn.example/i.png?w=600&amp;h=200\" width=\"640\"><img "
                               "src=\"cid:part1\"><img src=\"javascript:x\">");
        QVERIFY(prepared);
        // The address is kept decoded, with & and not &amp;, because this is the form that is
        // requested. The cid and script images leave neither a source nor a number, so the lists
        // stay in step with tvimg:0.
        QCOMPARE(prepared->sources, QStringList {"https://cdn.example/i.png?w=600&h=200"});
        QCOMPARE(prepared->html, "<img src=\"tvimg:0\">");
    }

    void deepNestingIsWrittenWithoutExhaustingTheStack()
    {
        // One level of recursion for each of 50,000 nested elements could exhaust the stack,
        // whether in writing the tree or in freeing it.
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
        // The counts are taken from both trees, and the tag is passed as the message, so a failure
        // names the element that was lost or added.
        for (const char *tag : {"table", "tr", "td", "th", "a", "img", "b", "strong", "p", "ul", "li", "span",
                 "blockquote", "div", "br", "style"}) {
            QVERIFY2(after.value(tag) == before.value(tag), tag);
        }
        // Their style blocks, classes and links are there as written.
        QVERIFY(out.contains("<style>"));
        QVERIFY(out.contains("class=\"MsoNormal\"") || out.contains("class=\"wrapper\""));
        QVERIFY(out.contains("&amp;utm") || out.contains("&amp;v=2"));
        // This pair shows an ampersand that was escaped twice.
        QVERIFY(!out.contains("&amp;amp;"));
    }

    // Hostile mails through everything the reader does: preparation, filter, style merge, the view's layout and
    // resource loading. Each is shown as HTML (not the plain-text fall-back, so prepared well within the view's
    // limit), in bounded memory, and asks for nothing but its own images.
    void hostileMailsThroughTheReader_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<int>("shortened"); // 1: with the note, 0: without, -1: either
        // Reading /dev/zero has no end on systems that have it, so a view that opened the address
        // would hang or fill its memory and not just draw a wrong picture.
        QTest::newRow("style block naming /dev/zero") << "<style>p{background-image:url(/dev/zero)}</style><p>x</p>"
                                                      << "x" << 0;
        QTest::newRow("style block naming files, relative paths and shares")
            << "<style>p{background-image:url(file:///etc/hostname)} div{background:url(../x.png)} "
               "span{background:url(//host/share/x.png)} td{background:url('C:/x.png')}</style>"
               "<p>p</p><div>d</div><span>s</span><table><tr><td>celda</td></tr></table>"
            << "celda" << 0;
        // The forms differ on purpose: a script address, expression(), behavior, a binding, and
        // url spelled with an escape, where \72 is r. They sit on one element, so what the style
        // merge gives it comes from several rules.
        QTest::newRow("script forms in a style block")
            << "<style>p{background:url(javascript:alert(1))} .a{width:expression(alert(2))} .b{behavior:url(x.htc)} "
               ".c{-moz-binding:url(https://e.example/x.xml#x)} .d{background:u\\72l(javascript:x)}</style>"
               "<p class=\"a b c d\">estilo</p>"
            << "estilo" << 0;
        const int deep = 100000;
        // This row and the next build the same tree, once with the end tags missing and once with
        // them. In both the nesting has to be cut down, so the shortened note is expected.
        QTest::newRow("100,000 unclosed nested div") << QStringLiteral("<div>").repeated(deep) + "fondo"
                                                     << "fondo" << 1;
        QTest::newRow("100,000 closed nested div")
            << QStringLiteral("<div>").repeated(deep) + "fondo" + QStringLiteral("</div>").repeated(deep) << "fondo"
            << 1;
        QTest::newRow("100,000 unclosed ruby texts") << QStringLiteral("<rt>").repeated(deep) + "rubí" << "rubí" << 0;
        // The formatting left open is bounded before the parser copies it into every paragraph: the mail is
        // short and is shown whole.
        QTest::newRow("1,000 unclosed b and 500 paragraph ends")
            << "<p>" + QStringLiteral("<b>").repeated(1000) + "negrita" + QStringLiteral("</p><p>x").repeated(500)
                + "</p><p>fin del correo"
            << "fin del correo" << 0;
        // The names run from a0 to a99999. They all differ, so dropping repeated names does not
        // help; the number itself has to be bounded.
        QString attributes;
        for (int i = 0; i < 100000; ++i) {
            attributes += QStringLiteral(" a%1=\"1\"").arg(i);
        }
        QTest::newRow("100,000 attributes on one tag") << "<p" + attributes + ">atributos</p>"
                                                       << "atributos" << 0;
        QString rules;
        QString elements;
        for (int i = 0; i < 4000; ++i) {
            // For i = 1000 this gives .c1000{color:#200;margin:6px} p{padding:6px}. The colour
            // part runs from 100 to 999, so it has three digits and is a valid short form. The p
            // rule matches each of the 4,000 paragraphs, which makes 16 million matches in a merge
            // that tries them one by one.
            rules += QStringLiteral(".c%1{color:#%2;margin:%3px} p{padding:%3px}").arg(i).arg(i % 900 + 100).arg(i % 7);
            elements += QStringLiteral("<p class=\"c%1 c%2\">p%1</p>").arg(i).arg(3999 - i);
        }
        QTest::newRow("4,000 style rules over 4,000 elements")
            << "<style>" + rules + "</style>" + elements << "p2000" << -1;
        // Eight characters 400,000 times are 3.2 million characters of plain words. Nothing in the
        // markup is unusual; the length alone has to trigger the cut.
        QTest::newRow("a page longer than the view lays out")
            << "<p>" + QStringLiteral("palabra ").repeated(400000) + "</p>"
            << "palabra" << 1;
        const QStringList files = QDir(corpusDir()).entryList({"hostile_*.html"}, QDir::Files, QDir::Name);
        // The corpus rows have an empty shownText, which contains() accepts, and -1 leaves the
        // note open: for these files the resource and content checks are what counts.
        for (const QString &file : files) {
            QTest::newRow(qPrintable(file)) << corpusFile(file) << QString() << -1;
        }
    }
    void hostileMailsThroughTheReader()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shownText);
        QFETCH(int, shortened);
        WatchedBodyView view;
        view.resize(700, 400);
        // Set up before setEmailHtml, so the signal is caught even if it comes quickly.
        QSignalSpy shown(&view, &EmailBodyView::bodyShown);
        // What this mail adds: memory freed by earlier rows is handed back first.
        const qint64 before = tervanis::test::resetPeakResident();
        QElapsedTimer clock;
        clock.start();
        view.setEmailHtml(raw, QStringLiteral("texto plano"));
        QVERIFY(shown.wait(60000));
        QImage page(700, 400, QImage::Format_ARGB32);
        // Painting makes the document lay itself out and ask for its pictures. Without it, the
        // list of faults could be empty just because nothing had been requested yet.
        view.render(&page, {}, QRegion(0, 0, 700, 400));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        const qint64 grown = tervanis::test::peakResidentMiB() - before;
        QVERIFY2(grown < 1024, qPrintable(QString::number(grown)));
        // The plain-text fall-back could also contain the expected words, so it has to be ruled
        // out here.
        QVERIFY(!view.showsPlainText());
        QVERIFY(view.toPlainText().contains(shownText));
        if (shortened >= 0) {
            // Checked in both directions: a mail that was cut must have the note, and a mail shown
            // whole must not.
            QCOMPARE(view.toPlainText().contains(AppLocalizations::current().emailBodyShortened()), shortened == 1);
        }
        QVERIFY2(view.faults.isEmpty(), qPrintable(view.faults.join('\n')));
        // The view does not hand out the markup it got, so the mail is prepared a second time to
        // check the markup itself.
        const QString prepared = readerHtml(raw);
        QVERIFY2(prepared.size() < 2'000'000, qPrintable(QString::number(prepared.size())));
        const QString found = activeContentIn(prepared, true);
        QVERIFY2(found.isEmpty(), qPrintable(found));
        // The browser copy: bounded too, and as clean.
        clock.restart();
        // The clock was restarted, so the browser copy has its own 30 seconds and is not charged
        // for the work of the reader.
        const QString browser = browserHtml(raw);
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(activeContentIn(browser, false).isEmpty());
    }

    // Mails shaped to cost a text layout (or a browser) far more than their size, through the reader's preparation
    // and the browser copy: what comes out is bounded on the tree it makes (nesting, formatting around a node,
    // blocks, cells, characters, the longest run without a place to break), the mail's text is kept before its
    // style, and whatever was left out is marked shortened.
    void layoutBoundsHoldOnTheOutput_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("visible"); // text both outputs keep; empty when the mail is cut before it
        QTest::addColumn<bool>("readerShortened"); // the reader's shortened flag
        QTest::addColumn<bool>("browserShortened"); // the browser copy's note
        const QString sentence = QStringLiteral("Fin del correo, léase entero.");
        // Put at the end of the mails, so finding the sentence in an output shows that the mail
        // was followed to its end. Rows that are cut earlier name an early piece of text, or an
        // empty one that contains() accepts.
        const QString ending = QStringLiteral("<p>") + sentence + QStringLiteral("</p>");
        // This row and the next have the same shape at two sizes. The smaller is read whole and
        // reaches its ending; the larger is past what is read, and both outputs have to say so.
        QTest::newRow("150,000 marquee with stray end tags, 2 MB")
            << tervanis::test::strayEndTagsMail("marquee", 150'000, ending) << sentence << false << false;
        QTest::newRow("300,000 marquee with stray end tags, 3.9 MB")
            << tervanis::test::strayEndTagsMail("marquee", 300'000, ending) << QString() << true << true;
        QTest::newRow("20,000 div with stray end tags, 180 KB")
            << tervanis::test::strayEndTagsMail("div", 20'000, ending) << QString() << true << true;
        QTest::newRow("20,000 span with stray end tags, 200 KB")
            << tervanis::test::strayEndTagsMail("span", 20'000, ending) << QString() << true << true;
        // A paragraph of 37 characters 100,000 times makes 3.7 million characters. The mail is
        // ordinary apart from its length, so its beginning must still be shown.
        QTest::newRow("a mail longer than is parsed, 3.5 MB")
            << QStringLiteral("<p>Una frase corriente de correo.</p>").repeated(100'000) + ending
            << QStringLiteral("Una frase corriente") << true << true;
        // With 40 tables the sentence at the end survives although the mail counts as shortened.
        // With 30,000 in the next row the ending may be lost.
        QTest::newRow("bold through 40 tables")
            << tervanis::test::formattingThroughTablesMail(40, ending) << sentence << true << true;
        QTest::newRow("bold through 30,000 tables, 1 MB")
            << tervanis::test::formattingThroughTablesMail(30'000, ending) << QString() << true << true;
        QTest::newRow("a 1 MB line without blanks")
            << tervanis::test::unbrokenLineMail(1'000'000, ending) << QStringLiteral("xxxxxxxxxx") << true << true;
        QTest::newRow("100,000 line breaks") << "<p>a" + QStringLiteral("<br>").repeated(100'000) + "</p>" + ending
                                             << QStringLiteral("a") << true << true;
        // 100,000 cells against the 2,000 that are allowed on the output below.
        QTest::newRow("a 10,000 by 10 table")
            << tervanis::test::tableMail(10'000, 10, ending) << QStringLiteral("c") << true << true;
        // The surplus font tags go but their text stays: 70,000 times "x " is 140,000 characters,
        // which fits the output bound, so losing nothing but repeated formatting does not count as
        // shortened.
        QTest::newRow("1 MB of unclosed font")
            << QStringLiteral("<font size=2>x ").repeated(70'000) + ending << sentence << false << false;
        // The two outputs differ here. The reader merges the rules and does not write the block,
        // while the browser copy would have to carry it, so the style is cut there and the note
        // appears. The text must be whole in both.
        QTest::newRow("a 500 KB style block before the text")
            << tervanis::test::styleBlockMail(500'000, ending) << sentence << false << true;
        QTest::newRow("a 4 MB style block before the text")
            << tervanis::test::styleBlockMail(4'000'000, ending) << sentence << false << true;
        // The repeats are written once: the reader loses nothing.
        QTest::newRow("a declaration 100,000 times on a paragraph")
            << tervanis::test::repeatedDeclarationMail(100'000, sentence) << sentence << false << false;
        // Characters that grow when written as entities: an attribute that would not fit goes whole, text is cut
        // where its entities fill the output.
        QTest::newRow("a title of 1.5 MB of ampersands and quotes")
            << "<p title='" + QStringLiteral("&\"").repeated(750'000) + "'>" + sentence + "</p>" << sentence << true
            << true;
        // Each of these values grows when it is escaped: 100,000 ampersands written as &amp; are
        // 500,000 characters, twice what the output may hold. The sentence after the link has to
        // survive all the same.
        QTest::newRow("an alt, class, name and link of 100 KB each") << "<a href=\"/"
                + QStringLiteral("&").repeated(100'000) + "\" class='" + QStringLiteral("\"").repeated(100'000)
                + "'><img alt=\"" + QStringLiteral("<").repeated(100'000) + "\" name=\""
                + QStringLiteral("&quot;").repeated(100'000) + "\" src=\"https://cdn.example/i.png\"></a>"
                + ending << sentence << true << true;
        // Written as &quot; the quotes need 1.5 million characters, and in the next row 200,000
        // times &amp; needs 1 million. Both pass the output bound, so the text is cut where it
        // fills up, and whole entities must be found in what is left.
        QTest::newRow("250,000 quotes in the text") << "<p>" + QStringLiteral("\"").repeated(250'000) + "</p>" + ending
                                                    << QStringLiteral("&quot;&quot;") << true << true;
        QTest::newRow("200,000 ampersands in the text")
            << "<p>" + QStringLiteral("&amp;").repeated(200'000) + "</p>" + ending << QStringLiteral("&amp;&amp;")
            << true << true;
        // The reader shows the picture decoded; the browser copy has no room for its address and stops before it.
        QTest::newRow("an inline image of 1 MB before the text")
            << "<p>Arriba.</p><img src=\"data:image/png;base64," + noisePngBase64({600, 400}) + "\">" + ending
            << QStringLiteral("Arriba.") << false << true;
    }
    void layoutBoundsHoldOnTheOutput()
    {
        QFETCH(QString, raw);
        QFETCH(QString, visible);
        QFETCH(bool, readerShortened);
        QFETCH(bool, browserShortened);
        const QString note = AppLocalizations::current().emailBodyShortened();
        const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(raw);
        QVERIFY(prepared);
        QCOMPARE(prepared->shortened, readerShortened);
        // The note is handed in as an argument and written when something was left out, so looking
        // for it in the page tells whether the browser copy was shortened.
        const QString page = emailBrowserPage(QStringLiteral("Asunto"), raw, QStringLiteral("texto plano"), note);
        QCOMPARE(page.contains(note), browserShortened);
        // The bounds the reader sets, and the few characters and levels a page adds around the mail.
        for (const QString &out : {prepared->html, page}) {
            // Measured on the tree of the output, because a parser closes, moves and copies
            // elements: the markup can look flat and still make a deep tree.
            const tervanis::test::MailStructure structure = tervanis::test::mailStructureOf(out);
            QVERIFY2(structure.depth <= 64 + 3, qPrintable(QString::number(structure.depth)));
            QVERIFY2(structure.formattingDepth <= 12, qPrintable(QString::number(structure.formattingDepth)));
            QVERIFY2(structure.blocks <= 10000 + 1, qPrintable(QString::number(structure.blocks)));
            QVERIFY2(structure.cells <= 2000, qPrintable(QString::number(structure.cells)));
            QVERIFY2(structure.longestRun <= 160, qPrintable(QString::number(structure.longestRun)));
            // The size counts UTF-16 units, not bytes, so accented letters count once.
            QVERIFY2(out.size() <= 250'000 + 6'000, qPrintable(QString::number(out.size())));
            // On a failure the message shows the last 300 characters, which is where an output
            // that was cut stops.
            QVERIFY2(out.contains(visible), qPrintable(out.right(300)));
        }
    }

    // The bounds put on the text before the parser sees it: attributes past the limit go, and so do start tags
    // past the open-element limit with the end tags that pair with them; text and comments stay.
    void markupBounds_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("maxAttributes");
        QTest::addColumn<int>("maxOpen");
        QTest::addColumn<QString>("expected");
        // A limit of -1 means none. With two attributes allowed, c and d go but the blanks between
        // them stay, hence the two blanks before >. The > inside the quoted value of b must not
        // end the tag.
        QTest::newRow("attributes past the limit") << "<p a=1 b=\"2 > 3\" c d='4'>x</p>" << 2 << -1
                                                  << "<p a=1 b=\"2 > 3\"  >x</p>";
        // The two divs use up the limit, so the span goes together with its own end tag. The
        // </div> after it must still close the right element, which keeps y in the outer div.
        QTest::newRow("open elements past the limit, with their end tags")
            << "<div><div><span>x</span></div>y</div>z" << -1 << 2 << "<div><div>x</div>y</div>z";
        // Even a limit of 0 leaves these alone: a new p or li closes the one before it, and void
        // elements have no content, so none of them adds depth.
        QTest::newRow("paragraphs, items and void elements are not counted")
            << "<p>a<p>b<li>c<br><img src=x><hr>" << -1 << 0 << "<p>a<p>b<li>c<br><img src=x><hr>";
        // With one place, the second rt goes with its end tag. After </rt> the place is free
        // again, so the first optgroup stays and the second goes.
        QTest::newRow("elements that nest in themselves are counted")
            << "<rt><rt>a</rt></rt><optgroup><optgroup>b" << -1 << 1 << "<rt>a</rt><optgroup>b";
        // svg takes the single place and the paths inside need none. The place is free again after
        // </svg>, so b is kept.
        QTest::newRow("self-closed SVG elements are not counted")
            << "<svg><path d=1/><path/></svg><b>x</b>" << -1 << 1 << "<svg><path d=1/><path/></svg><b>x</b>";
        // With a limit of 0 the b tags go and their text stays. What looks like a div in the
        // comment and in the textarea is not a tag there and must not be counted or removed.
        QTest::newRow("text, comments and raw text stay")
            << "a <b>c</b> <!-- <div> --><style>p{x:1}</style><textarea><div></textarea>" << -1 << 0
            << "a c <!-- <div> --><style>p{x:1}</style><textarea><div></textarea>";
    }
    void markupBounds()
    {
        QFETCH(QString, html);
        QFETCH(int, maxAttributes);
        QFETCH(int, maxOpen);
        QFETCH(QString, expected);
        // The bounds are given by position, so this relies on the attribute limit coming first and
        // the open-element limit second. The edit works on the text of the mail, before there is a
        // tree.
        QCOMPARE(editEmailMarkup(html, {}, {maxAttributes, maxOpen}), expected);
    }

    // A mail given up is not parsed on: with the flag set the parse stops at once, before anything of the mail
    // reaches the writer.
    void cancelledMailIsNotParsedOn()
    {
        const QString raw = QStringLiteral("<p>uno</p>").repeated(5000);
        std::atomic_bool cancelled {true};
        int elements = 0;
        EmailHtmlFilterOptions options;
        options.cancelled = &cancelled;
        // Counts the calls. The answer is true each time, as the counter is at least 1 after the
        // increment.
        options.hook = [&elements](const QString &, EmailHtmlAttributes &) { return ++elements > 0; };
        QVERIFY(!filterEmailDocument(raw, options));
        QCOMPARE(elements, 0);
        // The options hold a pointer to the flag, so the same options now see the new value; the
        // flag has to outlive the parse. The 5,000 calls match the 5,000 paragraphs, which also
        // shows that the elements the parser adds, html, head and body, do not reach the hook.
        cancelled = false;
        QVERIFY(filterEmailDocument(raw, options));
        QCOMPARE(elements, 5000);
    }

    // A style element's content is kept up to its bound, and the text is read no further than the result needs.
    void markupLengthBounds_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<qsizetype>("maxStyleText");
        QTest::addColumn<qsizetype>("maxLength");
        QTest::addColumn<QString>("expected");
        // Five characters of the content are kept, "p{col". The end tag is still written, or the
        // style element would swallow the paragraph after it.
        QTest::newRow("style content past its bound")
            << "<style>p{color:red}</style><p>x</p>" << qsizetype(5) << qsizetype(-1) << "<style>p{col</style><p>x</p>";
        // The bound is meant for style alone: the textarea keeps its eight characters with a limit
        // of 2.
        QTest::newRow("other raw text whole")
            << "<textarea>abcdefgh</textarea>" << qsizetype(2) << qsizetype(-1) << "<textarea>abcdefgh</textarea>";
        // "<p>a</p>" is exactly eight characters, so the text ends between two elements.
        QTest::newRow("read up to the length")
            << "<p>a</p><p>b</p><p>c</p>" << qsizetype(-1) << qsizetype(8) << "<p>a</p>";
    }
    void markupLengthBounds()
    {
        QFETCH(QString, html);
        QFETCH(qsizetype, maxStyleText);
        QFETCH(qsizetype, maxLength);
        QFETCH(QString, expected);
        // The other bounds keep their defaults. The rows pass -1 for the one that is not being
        // tested.
        EmailMarkupBounds bounds;
        bounds.maxStyleText = maxStyleText;
        bounds.maxLength = maxLength;
        QCOMPARE(editEmailMarkup(html, {}, bounds), expected);
    }

    // Formatting elements left open past the bound go with the end tags that pair with them; closed ones, and
    // links and nobr that replace the open one of their kind, do not add up.
    void formattingBound_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // font and b take the two places, so i goes, and later its </i>. The </div> in between
        // does not close open formatting in HTML, so b and font are still open at y and their end
        // tags have to stay.
        QTest::newRow("left open past the bound")
            << "<div><font color=1><b id=2><i>x</div><div>y</i></b></font></div>"
            << "<div><font color=1><b id=2>x</div><div>y</b></font></div>";
        QTest::newRow("closed ones do not add up")
            << "<b>a</b><i>b</i><u>c</u><b><i>d</i></b>" << "<b>a</b><i>b</i><u>c</u><b><i>d</i></b>";
        // b and one link fill the bound of 2. Since a new a closes the open one, the count stays
        // at 2 and no link is dropped.
        QTest::newRow("a new link replaces the open one")
            << "<b><a href=1>a<a href=2>b<a href=3>c</a>" << "<b><a href=1>a<a href=2>b<a href=3>c</a>";
        // div, span and p take no place here, so it is u, the third formatting element, that goes.
        QTest::newRow("blocks and spans are not formatting")
            << "<div><span><p><b><i><u>x" << "<div><span><p><b><i>x";
    }
    void formattingBound()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        EmailMarkupBounds bounds;
        bounds.maxOpenFormatting = 2;
        QCOMPARE(editEmailMarkup(html, {}, bounds), expected);
    }

    // What the style blocks give an element is checked declaration by declaration, as the element's own style
    // is; rules that only look like style blocks (in a comment, an attribute, a text field) give nothing.
    void styleBlockRulesInTheReader_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        // The declarations are judged one at a time: color at the start and border at the end
        // survive although five between them are dropped.
        QTest::newRow("unsafe declarations dropped, safe ones kept")
            << "<style>p{color:red;background:url(javascript:x);width:expression(1);behavior:url(a.htc);"
               "-moz-binding:url(https://e.example/b.xml);background-image:url(/dev/zero);"
               "border:1px solid #ccc}</style><p>x</p>"
            << "<p style=\"color: red; border: 1px solid #ccc\">x</p>";
        // The escapes hide both sides of a declaration: \61 is a, \67 is g and \72 is r, so the
        // second one reads background:url(/etc/passwd).
        QTest::newRow("escaped script form dropped")
            << "<style>p{color:blue;background:url(j\\61vascript:x);back\\67round:u\\72l(/etc/passwd)}</style><p>x</p>"
            << "<p style=\"color: blue\">x</p>";
        QTest::newRow("web image kept") << "<style>p{background:url(https://cdn.example/f.png)}</style><p>x</p>"
                                        << "<p style=\"background: url(https://cdn.example/f.png)\">x</p>";
        // A search for style tags in the raw text would find four blocks here, while the parser
        // sees none. The textarea and xmp elements are dropped with their content, and the title
        // stays as escaped text.
        QTest::newRow("rules in a comment, an attribute and a text field never apply")
            << "<!-- <style>p{color:red}</style> --><p title=\"<style>p{color:green}</style>\">x</p>"
               "<textarea><style>p{color:blue}</style></textarea><xmp><style>p{color:gray}</style></xmp>"
            << "<p title=\"&lt;style&gt;p{color:green}&lt;/style&gt;\">x</p>";
        // Rules have to be gathered from the whole mail before they are written into elements,
        // since a browser applies a style block to what comes before it as well.
        QTest::newRow("a style block after the elements applies") << "<p>x</p><style>p{color:teal}</style>"
                                                                  << "<p style=\"color: teal\">x</p>";
    }
    void styleBlockRulesInTheReader()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(readerHtml(raw), expected);
    }

    // The view answers nothing but its own images: an address the mail names (a file, a relative path, a share,
    // a style sheet) gets an empty placeholder, and the document never reads it itself.
    void viewNeverReadsWhatTheMailNames()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The size of 7 by 5 is the marker's identity: the checks below tell it from a placeholder
        // by size alone.
        QImage marker(7, 5, QImage::Format_ARGB32);
        marker.fill(Qt::blue);
        QVERIFY(marker.save(dir.filePath("marker.png")));
        QFile css(dir.filePath("marker.css"));
        QVERIFY(css.open(QIODevice::WriteOnly));
        css.write("p { color: red }");
        css.close();
        // The working directory moves to the folder with the marker, so that the relative name
        // marker.png would be found if something tried to read it. It applies to the whole process
        // and is put back at the end.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // What a faulty preparation might let through, handed to the view as it is.
        const QString html
            = QStringLiteral("<p style=\"background-image:url(%1)\">a</p><img src=\"file://%1\">"
                             "<img src=\"marker.png\"><table background=\"marker.png\"><tr><td>b</td></tr>"
                             "</table><img src=\"//host/share/marker.png\">")
                  .arg(dir.filePath("marker.png"));
        EmailBodyView view;
        // Replaces the preparation step, so that the view gets these addresses untouched and has
        // to refuse them by itself.
        view.setPreparer([html](const QString &, const std::atomic_bool &) {
            PreparedEmailHtml prepared;
            prepared.html = html;
            return std::optional(prepared);
        });
        QSignalSpy shown(&view, &EmailBodyView::bodyShown);
        view.setEmailHtml(QStringLiteral("<p>a</p>"));
        QVERIFY(shown.wait(10000));
        QImage page(600, 300, QImage::Format_ARGB32);
        view.render(&page, {}, QRegion(0, 0, 600, 300));
        for (const QString &address : {dir.filePath("marker.png"), "file://" + dir.filePath("marker.png"),
                 QStringLiteral("marker.png"), QStringLiteral("//host/share/marker.png")}) {
            // resource() returns what the document has stored or asks for it anew, so the address
            // is tested whether or not painting already asked for it.
            const QVariant answer = view.document()->resource(QTextDocument::ImageResource, QUrl(address));
            // A null answer would mean that the view left the address to the document, which may
            // then read it on its own.
            QVERIFY2(!answer.isNull(), qPrintable(address));
            const QImage image = answer.value<QImage>();
            QVERIFY2(image.size() != marker.size(), qPrintable(address));
        }
        for (const QString &address : {QStringLiteral("marker.css"), "file://" + dir.filePath("marker.css")}) {
            const QVariant answer = view.document()->resource(QTextDocument::StyleSheetResource, QUrl(address));
            QVERIFY2(!answer.isNull() && answer.toString().isEmpty(), qPrintable(address));
        }
        QDir::setCurrent(previous);
    }

    // Inline images are decoded only as the raster format they name: anything else under that name is not
    // drawn (an SVG would load what it names).
    void inlineImagesOnlyAsTheirFormat_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("shown");
        // The SVG names a local file through its inner image. In base64 it can be put under a
        // false type, where the label no longer tells what it is.
        const QString svg = QString::fromLatin1(
            QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                       "width=\"40\" height=\"40\"><image xlink:href=\"file:///etc/hostname\" width=\"40\" "
                       "height=\"40\"/><rect width=\"40\" height=\"40\" fill=\"red\"/></svg>")
                .toBase64());
        QTest::newRow("PNG as PNG") << "data:image/png;base64," + pngBase64({3, 2}) << true;
        QTest::newRow("SVG labelled PNG") << "data:image/png;base64," + svg << false;
        QTest::newRow("SVG labelled SVG") << "data:image/svg+xml;base64," + svg << false;
        // The picture is valid but the label is wrong. Refusing it shows that the format is taken
        // from the label and not guessed from the content.
        QTest::newRow("PNG labelled JPEG") << "data:image/jpeg;base64," + pngBase64({3, 2}) << false;
    }
    void inlineImagesOnlyAsTheirFormat()
    {
        QFETCH(QString, source);
        QFETCH(bool, shown);
        const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml("<img src=\"" + source + "\">");
        QVERIFY(prepared);
        // The key 0 is the number in tvimg:0. A picture that is refused leaves neither an entry
        // nor an img tag.
        QCOMPARE(prepared->images.size(), shown ? 1 : 0);
        QCOMPARE(prepared->html, shown ? QStringLiteral("<img src=\"tvimg:0\">") : QString());
        if (shown) {
            QCOMPARE(prepared->images.value(0).size(), QSize(3, 2));
        }
    }

    // Sizes in markup are fitted; the same words in the text are the text.
    void sizingLeavesTheTextWhole()
    {
        const QString sentence
            = QStringLiteral("The room height: 2.5 m, and the desk is 160 cm wide. Line-height: 3; width: 900px.");
        const QString raw = "<p style=\"height: 40px; width: 900px\">" + sentence + "</p>";
        // The height is cut out and the blank after it stays, hence the blank at the start of the
        // style; 900px becomes 100%. The sentence has the same words, even "width: 900px", and has
        // to come through unchanged.
        QCOMPARE(readerHtml(raw), "<p style=\" width:100%\">" + sentence + "</p>");
        EmailBodyView view;
        QSignalSpy shown(&view, &EmailBodyView::bodyShown);
        view.setEmailHtml(raw);
        QVERIFY(shown.wait(10000));
        QCOMPARE(view.toPlainText().trimmed(), sentence);
    }

    // A mail not prepared in time is shown as its plain text; the late result changes nothing.
    void plainTextWhenPreparationTakesTooLong()
    {
        // Shared pointers, because the preparer runs on another thread and can still be at work
        // when this function returns early after a failed check.
        auto release = std::make_shared<std::atomic_bool>(false);
        auto sawCancel = std::make_shared<std::atomic_bool>(false);
        EmailBodyView view;
        view.setPreparationLimit(std::chrono::milliseconds(50));
        view.setPreparer([release, sawCancel](const QString &raw, const std::atomic_bool &cancelled) {
            // Notes the cancel flag but goes on working, like a preparation that does not react in
            // time. It ends when the test sets release.
            while (!release->load()) {
                sawCancel->store(sawCancel->load() || cancelled.load());
                QThread::msleep(5);
            }
            PreparedEmailHtml prepared;
            prepared.html = raw;
            return std::optional(prepared);
        });
        QSignalSpy shown(&view, &EmailBodyView::bodyShown);
        view.setEmailHtml(QStringLiteral("<p>tarde</p>"), QStringLiteral("Hola <equipo>\nsegunda línea"));
        QVERIFY(shown.wait(10000));
        QVERIFY(view.showsPlainText());
        QCOMPARE(view.toPlainText(), QStringLiteral("Hola <equipo>\nsegunda línea"));
        // Once the limit has passed, the view has to raise the flag so that the worker can give
        // up. Polled, since the worker looks at it every 5 ms.
        QTRY_VERIFY(sawCancel->load());
        release->store(true);
        // The late result arrives and is dropped.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Still the single signal from the plain text: the late result neither showed the body
        // again nor replaced it.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(view.toPlainText(), QStringLiteral("Hola <equipo>\nsegunda línea"));
        // Without a text body, the text of the HTML.
        view.setPreparationLimit(std::chrono::milliseconds(0));
        // Blocks the preparer again, so the second mail also has to take the plain-text way, now
        // without a text body to fall back on.
        release->store(false);
        view.setEmailHtml(QStringLiteral("<p>Uno &amp; dos</p><p>tres</p>"));
        QVERIFY(shown.wait(10000));
        // The entity is decoded and the two paragraphs are set apart by an empty line.
        QCOMPARE(view.toPlainText(), QStringLiteral("Uno & dos\n\ntres"));
        // Lets the second worker out of its loop; the thread pool waits for its threads when the
        // program ends.
        release->store(true);
    }

    // What the agent sees of a flattened mail (the note below it) and of one shown as plain text.
    void shortenedAndPlainPictures_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::newRow("flattened") << false;
        QTest::newRow("plain text") << true;
    }
    void shortenedAndPlainPictures()
    {
        QFETCH(bool, plain);
        QWidget page;
        page.setObjectName("mailPage");
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        auto *view = new EmailBodyView;
        layout->addWidget(view);
        layout->addStretch(1);
        if (plain) {
            // A limit of 0 and a preparer without a result both lead to plain text, so the row
            // does not depend on timing.
            view->setPreparationLimit(std::chrono::milliseconds(0));
            view->setPreparer(
                [](const QString &, const std::atomic_bool &) { return std::optional<PreparedEmailHtml>(); });
        }
        QSignalSpy shown(view, &EmailBodyView::bodyShown);
        // 100 nested blocks are more than the reader's 64 levels, so the mail is flattened and
        // gets the note. In the plain row the same markup is passed, but the text body is shown,
        // without a note.
        view->setEmailHtml("<p>Hola equipo,</p>"
                + QStringLiteral("<div style=\"border-left:2px solid #ccc; padding-left:2px\">").repeated(100)
                + "<b>Respuesta anidada</b>" + QStringLiteral("</div>").repeated(100),
            plain ? QStringLiteral("Hola equipo,\n\n> Respuesta anidada\n> segunda línea") : QString());
        QVERIFY(shown.wait(10000));
        QCOMPARE(view->showsPlainText(), plain);
        QCOMPARE(view->toPlainText().contains(AppLocalizations::current().emailBodyShortened()), !plain);
        QVERIFY(
            !test::snapshot(&page, plain ? "email/reader-plain-fallback" : "email/reader-flattened", QSize(760, 500))
                 .isEmpty());
    }

    // The ordinary mails keep their structure and text in the reader too, whole.
    void ordinaryMailsKeepTheirLayoutInTheReader_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("newsletter") << "ordinary_newsletter.html";
        QTest::newRow("reply") << "ordinary_reply.html";
    }
    void ordinaryMailsKeepTheirLayoutInTheReader()
    {
        QFETCH(QString, file);
        const QString raw = corpusFile(file);
        const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(raw);
        QVERIFY(prepared);
        QVERIFY(!prepared->shortened);
        // U+200B is the zero-width space, an invisible place to break a line. An ordinary mail
        // must not have one in the reader's markup.
        QVERIFY(!prepared->html.contains(QChar(0x200B)));
        const QString note = AppLocalizations::current().emailBodyShortened();
        // The text body is empty here, so the page has to be made from the HTML, and it must not
        // have needed shortening.
        QVERIFY(!emailBrowserPage(QStringLiteral("Asunto"), raw, QString(), note).contains(note));
        const QMap<QString, int> before = tagCounts(raw);
        const QMap<QString, int> after = tagCounts(prepared->html);
        // style is not in this list, unlike in the browser test, because the reader writes the
        // rules into the elements and leaves the blocks out.
        for (const char *tag :
            {"table", "tr", "td", "th", "a", "img", "b", "strong", "p", "ul", "li", "blockquote", "div", "br"}) {
            QVERIFY2(after.value(tag) == before.value(tag), tag);
        }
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
        // Applied before the widgets are made, so they are built with the colours of this row.
        AppTheme::apply(dark ? AppBrightness::dark : AppBrightness::light);
        QWidget page;
        page.setObjectName("mailPage");
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        auto *view = new EmailBodyView;
        layout->addWidget(view);
        layout->addStretch(1);
        QSignalSpy shown(view, &EmailBodyView::bodyShown);
        view->setEmailHtml(corpusFile(file + ".html"));
        QVERIFY(shown.wait(10000));
        const QString path = test::snapshot(&page, "email/" + file + (dark ? "-dark" : "-light"), QSize(760, 820));
        QVERIFY(!path.isEmpty());
        QVERIFY(view->toPlainText().contains(file == "ordinary_reply" ? "Mariana Ortiz" : "Seguir mi envío"));
        // The theme belongs to the application and not to the page, so the light one from
        // initTestCase is put back for whatever runs next.
        AppTheme::apply(AppBrightness::light);
    }
};

QTEST_MAIN(TestEmailHtmlFilter)
#include "tst_email_html_filter.moc"
