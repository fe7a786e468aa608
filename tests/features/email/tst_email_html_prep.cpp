/*
 * Checks with table-driven string comparisons how a mail's HTML is fitted to the view and how its
 * style blocks are read. sanitizeEmailHtml returns the same HTML with wide sizes relaxed and fixed
 * heights cut from tags and style blocks, leaving body text as written. parseEmailCss turns style
 * blocks into an ordered rule list, and stylesForElement then searches that list with a tag and a
 * class set, so the lookup tests call them in that order. Expected strings keep leftover spaces,
 * so a change in how declarations are cut out shows up here.
 */
#include <QTest>

#include "features/email/email_html_prep.h"

using namespace tervanis;

namespace {
// Feeds both parseCss and the first lookup row. The comma before the brace leaves an empty
// selector, which yields no entry; .Note comes out lower-cased, 600px becomes 100%, and display is
// dropped.
const QString kNoteStyle = QStringLiteral("<style>p, .Note , {color: red; width: 600px; display: flex}</style>");

QString declsText(const std::optional<EmailCssDecls> &decls)
{
    // An empty optional has to read differently from a present but empty list, which would join to
    // an empty string.
    if (!decls) {
        return QStringLiteral("<nothing>");
    }
    QStringList out;
    for (const auto &decl : *decls) {
        out << decl.first + ":" + decl.second;
    }
    return out.join(';');
}
} // namespace

class TestEmailHtmlPrep : public QObject
{
    Q_OBJECT
private slots:
    void sanitize_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // Both height declarations go, but the space before each one stays, hence the two spaces
        // after width:100%;.
        QTest::newRow("cell keeps only its width, now 100%, attribute closed")
            << "<td style=\"width: 600px; height: 40px; line-height: 20px\">x</td>"
            << "<td style=\"width:100%;  \">x</td>";
        QTest::newRow("image width attribute, height attribute kept")
            << "<img width=\"640\" height=\"200\">" << "<img width=\"100%\" height=\"200\">";
        QTest::newRow("479 stays") << "<div style=\"width:479px\">" << "<div style=\"width:479px\">";
        QTest::newRow("480 becomes 100%") << "<div style=\"width:480px\">" << "<div style=\"width:100%\">";
        QTest::newRow("two digits untouched") << "<td width=\"90\">" << "<td width=\"90\">";
        // Height names can't be matched by their ending alone: height and line-height are removed,
        // min-height is kept.
        QTest::newRow("min-height survives, min-width widened")
            << "<div style=\"min-height:10px;min-width:600px\">" << "<div style=\"min-height:10px;min-width:100%\">";
        QTest::newRow("max-width dropped, any case") << "<div style=\"MAX-WIDTH: 600px;color:red\">"
                                                     << "<div style=\"color:red\">";
        // 700 is above the limit, so it is the quoting that keeps this attribute as written.
        QTest::newRow("single-quoted width untouched") << "<td width='700'>" << "<td width='700'>";
        QTest::newRow("text stays whole")
            << "<p style=\"height:30px\">The room height: 2.5 m, and the desk is 160 cm wide.</p>"
            << "<p style=\"\">The room height: 2.5 m, and the desk is 160 cm wide.</p>";
        QTest::newRow("style block fitted") << "<style>td{height:20px;width:600px}</style>x: height: 1"
                                            << "<style>td{width:100%}</style>x: height: 1";
        QTest::newRow("text field and comment untouched")
            << "<textarea>height: 5px</textarea><!-- <p style=\"height:1px\"> -->"
            << "<textarea>height: 5px</textarea><!-- <p style=\"height:1px\"> -->";
        // If the quoted > ended the tag, the width after it would count as text and stay 640.
        QTest::newRow("quoted > stays inside the tag") << "<img alt=\"a > b\" width=\"640\">height: 2 m"
                                                       << "<img alt=\"a > b\" width=\"100%\">height: 2 m";
        QTest::newRow("empty") << "" << "";
    }
    void sanitize()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeEmailHtml(html), expected);
    }

    void parseCss()
    {
        const QList<EmailCssRule> rules = parseEmailCss(kNoteStyle);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.at(0).selectors, (QStringList {"p", ".note"}));
        QCOMPARE(declsText(rules.at(0).decls), "color:red;width:100%");
        QVERIFY(parseEmailCss(QString()).isEmpty());
        // The commented-out rule and the empty b rule add nothing, so only c is counted.
        QVERIFY(parseEmailCss("<STYLE type=x>/* a{color:red} */ b{}\n c{width:50%;width:auto}</style>").size() == 1);
        // A repeated property keeps one entry with the last value: width:auto replaces width:50%.
        QCOMPARE(declsText(parseEmailCss("<style>c{width:50%;width:auto}</style>").at(0).decls), "width:auto");
        // Only the document's style elements: not text that looks like one in a comment, an attribute or a
        // text field.
        QVERIFY(parseEmailCss("<!-- <style>p{color:red}</style> --><p title='<style>p{color:red}</style>'>x</p>"
                              "<textarea><style>p{color:red}</style></textarea><script>'<style>p{color:red}</style>'"
                              "</script>")
                    .isEmpty());
    }

    void stylesForElement_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<QString>("expected");
        const QString noteDecls = "color:red;width:100%";
        QTest::newRow("p by tag") << kNoteStyle << "p" << QStringList {} << noteDecls;
        QTest::newRow("div with class note")
            << "<style>p, .note {color: red; width: 600px}</style>" << "div" << QStringList {"note"} << noteDecls;
        // The parser lower-cases selectors but the lookup compares classes as passed, so callers
        // must hand in lower-case names to get a match.
        QTest::newRow("class written with a capital")
            << "<style>p, .note {color: red}</style>" << "div" << QStringList {"Note"} << "<nothing>";
        // The tag and the first class decide: .x is not required, so a cell without it still
        // matches.
        QTest::newRow("tag.class.more ignores further parts")
            << "<style>td.cell.x {color: blue}</style>" << "td" << QStringList {"cell"} << "color:blue";
        // An a element with class main exposes loose matching: ignoring :hover would hit the tag,
        // reading #main as a class would hit main, and * would hit anything.
        QTest::newRow("pseudo, descendant, child, universal and id never match")
            << "<style>a:hover, div p, ul > li, *, #main {color: blue}</style>" << "a" << QStringList {"main"}
            << "<nothing>";
        // Source order decides, not CSS specificity: the div rule overrides the earlier class
        // rule's color, though a browser would prefer the class. Rules merge by property, so
        // margin survives.
        QTest::newRow("the later rule wins")
            << "<style>.a {color: red; margin: 0} div {color: blue}</style>" << "div" << QStringList {"a"}
            << "color:blue;margin:0";
        // The width condition isn't evaluated. The element has both classes, yet only b yields a
        // colour.
        QTest::newRow("media block: first inner rule lost, later ones apply")
            << "<style>@media (max-width: 600px) { .a {color: red} .b {color: green} }</style>" << "div"
            << QStringList {"a", "b"} << "color:green";
        QTest::newRow("empty input") << "" << "" << QStringList {} << "<nothing>";
    }
    void stylesForElement()
    {
        QFETCH(QString, css);
        QFETCH(QString, tag);
        QFETCH(QStringList, classes);
        QFETCH(QString, expected);
        const QSet<QString> classSet(classes.cbegin(), classes.cend());
        // The tervanis:: qualifier is needed: inside this class the bare name finds the test slot,
        // which takes no arguments.
        QCOMPARE(declsText(tervanis::stylesForElement(parseEmailCss(css), tag, classSet)), expected);
    }
};

// These tests handle strings only, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestEmailHtmlPrep)
#include "tst_email_html_prep.moc"
