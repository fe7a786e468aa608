/*
 * Checks how the CSS in a mail is read and cut down to what draws, from single tokens up to whole
 * messages. The tokenizer is tested first, then the cleaning of style attributes built on its
 * tokens, then both outputs: the reader's HTML, with style rules written into the elements, and
 * the browser page, with its style blocks kept. The helpers turn each result into a string, and
 * the tests compare it exactly, down to blanks and semicolons. The style sheet cleaner takes its
 * character budget by reference and uses it up, so the tests set it again before each call.
 */
#include <QTest>

#include "features/email/email_body_view.h"
#include "features/email/email_css.h"
#include "features/email/email_html_filter.h"
#include "features/email/email_html_prep.h"
#include "support/test_paths.h"

#include <QFile>

using namespace tervanis;

namespace {

// The tokens as "type:text" words, to compare with what the CSS syntax reads.
QString tokensText(const QString &css)
{
    // Indexed by the token type's integer value, with no bounds check, so the order must match
    // EmailCssToken::Type. A new type needs a name at the same position here.
    static const char *const names[] = {"ident", "function", "at", "hash", "string", "bad-string", "url", "bad-url",
        "delim", "number", "percentage", "dimension", "ws", "cdo", "cdc", ":", ";", ",", "[", "]", "(", ")", "{", "}"};
    QStringList out;
    for (const EmailCssToken &token : tokenizeEmailCss(css)) {
        QString word = QString::fromLatin1(names[int(token.type)]);
        // A dimension is printed as number and unit apart, so 12px becomes dimension:12|px. Tokens
        // without text, such as a closing paren, print just their name.
        if (token.type == EmailCssToken::Type::delim) {
            word += QLatin1Char(':') + token.character;
        } else if (token.type == EmailCssToken::Type::dimension) {
            word += QLatin1Char(':') + token.number().toString() + QLatin1Char('|') + token.unit().toString();
        } else if (token.type != EmailCssToken::Type::whitespace && !token.text.isEmpty()) {
            word += QLatin1Char(':') + token.text;
        }
        out << word;
    }
    return out.join(QLatin1Char(' '));
}

// What the browser copy's body holds.
QString browserBody(const QString &raw)
{
    // The 6 is the length of the opening body tag. The closing tag is searched from the end, so
    // one inside the mail's own content would not cut the result short.
    const QString page = emailBrowserPage(QStringLiteral("Asunto"), raw, QStringLiteral("texto plano"));
    const qsizetype start = page.indexOf(QLatin1String("<body>")) + 6;
    return page.mid(start, page.lastIndexOf(QLatin1String("</body>")) - start);
}

QString readerHtml(const QString &raw)
{
    const std::optional<PreparedEmailHtml> prepared = prepareEmailHtml(raw);
    // A mail that yields no prepared HTML gives a marker text, so the comparison fails with a
    // readable message instead of reading an empty optional.
    return prepared ? prepared->html : QStringLiteral("<not prepared>");
}

// The text of the first style element of a page.
QString styleBlockOf(const QString &html)
{
    const qsizetype start = html.indexOf(QLatin1String("<style>"));
    if (start < 0) {
        return {};
    }
    // The 7 is the length of the opening tag. For <style>p{}</style> the closing tag is at 10, and
    // 10 - 0 - 7 leaves the three characters of p{}.
    return html.mid(start + 7, html.indexOf(QLatin1String("</style>"), start) - start - 7);
}

} // namespace

class TestEmailCss : public QObject
{
    Q_OBJECT

private slots:
    // One pass reads escapes, strings and comments together: a comment mark in a string is text, a comment
    // between two names keeps them apart, an escaped name is the name it spells.
    void tokenizer_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QString>("tokens");
        // If the comment were simply cut out, 0image-set would read as one number with a unit and
        // the function would go unseen.
        QTest::newRow("comment between a number and a function")
            << "0/**/image-set('/f' 1x)"
            << "number:0 function:image-set string:/f ws dimension:1|x )";
        QTest::newRow("comment between two halves of a name") << "exp/**/ression(1)"
                                                              << "ident:exp function:ression number:1 )";
        // A stripper that removed comments before reading strings would take everything from the
        // first mark to the last as a comment and hide the middle address.
        QTest::newRow("comment marks inside strings are text")
            << "url(\"http://a/*\"), url('/f'), url(\"*/\")"
            << "function:url string:http://a/* ) , ws function:url string:/f ) , ws function:url string:*/ )";
        QTest::newRow("escaped quote does not end the string")
            << "image-set(\"https://a/\\\")\", \"data:x\" 1x)"
            << "function:image-set string:https://a/\") , ws string:data:x ws dimension:1|x )";
        // Hex 75 is u, and the blank after it ends the escape and is swallowed. The name is
        // therefore url, and its unquoted address becomes part of one url token with no separate
        // closing paren.
        QTest::newRow("hex-escaped function name") << "\\75 rl(/etc/passwd)"
                                                   << "url:/etc/passwd";
        QTest::newRow("character-escaped function name") << "ur\\l( /local/file )"
                                                         << "url:/local/file";
        // Hex 69 is i. The m that follows is not a hex digit, so no blank is needed to end the
        // escape.
        QTest::newRow("escaped name of an address function") << "\\69mage-set("
                                                             << "function:image-set";
        QTest::newRow("escape with six digits and a blank") << "\\000063olor"
                                                            << "ident:color";
        QTest::newRow("escape of nothing is the replacement character") << "a\\0 b"
                                                                        << "ident:a\uFFFDb";
        QTest::newRow("string with a line continuation") << "\"a\\\nb\""
                                                         << "string:ab";
        // The newline ends the string as bad and stays as whitespace. The last quote then opens a
        // new string, empty at the end of the input.
        QTest::newRow("string broken by a newline") << "'a\nb'"
                                                    << "bad-string ws ident:b string";
        // A bad url is consumed up to its closing paren, so reading resumes cleanly at the blank
        // before c.
        QTest::newRow("quote inside an unquoted url") << "url(a\"b) c"
                                                      << "bad-url ws ident:c";
        QTest::newRow("blank inside an unquoted url") << "url(a b) c"
                                                      << "bad-url ws ident:c";
        // The escaped paren does not end the bad url; the next one does.
        QTest::newRow("escaped paren in a bad url") << "url(a b\\)c) d"
                                                    << "bad-url ws ident:d";
        QTest::newRow("quoted url keeps its function") << "url( \"x\" )"
                                                       << "function:url ws string:x ws )";
        // Hex 65 is e, but an escaped e cannot start an exponent: 1e3 is a number, while the
        // escaped form is the number 1 with the unit e3.
        QTest::newRow("numbers, units and percentages")
            << "12px/1.5 -.5em +3 1e3 50% 1\\65 3"
            << "dimension:12|px delim:/ number:1.5 ws dimension:-.5|em ws number:+3 ws number:1e3 ws "
               "percentage:50 ws dimension:1|e3";
        QTest::newRow("hashes") << "#333 #main"
                                << "hash:333 ws hash:main";
        QTest::newRow("at-rules and the old comment marks") << "<!-- @import @charset -->"
                                                            << "cdo ws at:import ws at:charset ws cdc";
        // Hyphens belong to the name, so the closing comment mark is never seen and just the > is
        // left over.
        QTest::newRow("names run on through hyphens") << "@charset-->"
                                                      << "at:charset-- delim:>";
        QTest::newRow("comment left open") << "a/* b"
                                           << "ident:a";
        // At the end of the input a backslash becomes the replacement character; before a newline,
        // as in the next row, it is no escape and stands as a delimiter.
        QTest::newRow("backslash at the end") << "a\\"
                                              << "ident:a\uFFFD";
        QTest::newRow("backslash before a newline") << "\\\na"
                                                    << "delim:\\ ws ident:a";
        QTest::newRow("custom property and var") << "--x:var(--y)"
                                                 << "ident:--x : function:var ident:--y )";
    }
    void tokenizer()
    {
        QFETCH(QString, css);
        QFETCH(QString, tokens);
        QCOMPARE(tokensText(css), tokens);
    }

    // Style attributes keep, declaration by declaration, what draws only, written again from the tokens checked:
    // ordinary declarations as they were written, the rest gone with its semicolon.
    void styleAttributes_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("whole"); // every declaration draws only
        QTest::newRow("ordinary declarations unchanged")
            << "color: #333; font: 12px/1.5 Arial, sans-serif; padding: 0 10px; border-radius: 6px !important; "
               "background: linear-gradient(to right, #fff 0%, rgba(0,0,0,.5) 100%); -webkit-text-size-adjust: 100%; "
               "mso-line-height-rule: exactly; width: calc(100% - 2px)"
            << "color: #333; font: 12px/1.5 Arial, sans-serif; padding: 0 10px; border-radius: 6px !important; "
               "background: linear-gradient(to right, #fff 0%, rgba(0,0,0,.5) 100%); -webkit-text-size-adjust: 100%; "
               "mso-line-height-rule: exactly; width: calc(100% - 2px)"
            << true;
        QTest::newRow("web and inline images") << "background:url(https://cdn.example/a.png) no-repeat;"
                                                  "background-image:url('data:image/png;base64,AAAA')"
                                               << "background:url(https://cdn.example/a.png) no-repeat;"
                                                  "background-image:url('data:image/png;base64,AAAA')"
                                               << true;
        // The kept declaration holds on to its own semicolon, and the dropped one takes everything
        // of its own with it.
        QTest::newRow("image-set behind a comment") << "color:red;background:0/**/image-set('/local/file' 1x)"
                                                    << "color:red;" << false;
        QTest::newRow("address between comment marks")
            << "background-image:url(\"http://a/*\"), url('/local/file'), url(\"*/\");color:red"
            << "color:red" << false;
        // These functions are refused by name, whatever they hold: a web address that passes in a
        // plain url() goes when it is wrapped in cross-fade().
        QTest::newRow("address functions, even of web images")
            << "background:image('https://a/x.png');background:cross-fade(url(https://a/x.png), red);"
               "background:-webkit-image-set(url(https://a/x.png) 1x);background:element(#a);"
               "background:paint(x);content:src('https://a/x.png');margin:0"
            << "margin:0" << false;
        QTest::newRow("script forms") << "width:expression(alert(1));behavior:url(x.htc);"
                                         "-moz-binding:url(https://e.example/b.xml#x);background:url(javascript:x);"
                                         "background:u\\72l(/etc/passwd);color:blue"
                                      << "color:blue" << false;
        // The names are resolved before the address is judged. The first two point at local paths
        // and go; the third is a web image and is kept, with its function name written plainly as
        // url.
        QTest::newRow("escaped function names")
            << "background:\\75 rl(/etc/passwd);background:ur\\l(/local/file);background-image:\\75 "
               "rl(https://c.example/a.png)"
            << "background-image:url(https://c.example/a.png)" << false;
        // The escaped o is just an o, so the first name is color and is written that way. The
        // comment splits the second into col and or, which is no property name.
        QTest::newRow("escaped property name") << "c\\olor:blue;col/**/or:red"
                                               << "color:blue;" << false;
        // The earlier copy is removed, since the last one decides in CSS. Nothing was refused, so
        // the style still counts as whole.
        QTest::newRow("a repeat counts once, where it last appears") << "color:red;margin:0;color:red"
                                                                     << "margin:0;color:red" << true;
        // Hex 212a is the Kelvin sign, which Unicode lowercasing turns into a plain k. Comparing
        // in ASCII keeps this from passing as background. A kept name retains its own case, as
        // COLOR shows.
        QTest::newRow("names compared in ASCII only") << "bac\\212a ground:red;COLOR:blue"
                                                      << "COLOR:blue" << false;
        // Dropping comments does not make a style unsafe: the output differs from the input, yet
        // whole is true.
        QTest::newRow("comment marks in strings and around names")
            << "font-family:\"/*\", Arial;/* a */color/**/:/**/red/*\"*/"
            << "font-family:\"/*\", Arial;color:red" << true;
        QTest::newRow("escaped quote in a string") << "font-family:'a\\'b', serif"
                                                   << "font-family:'a\\'b', serif" << true;
        // A custom property can carry an address that var() brings into another declaration, where
        // the check would not see it, so both are dropped.
        QTest::newRow("variables and custom properties") << "color:var(--c, red);--c:url(javascript:x);margin:0"
                                                         << "margin:0" << false;
        // Refused by property, not by value: even blur(2px) goes.
        QTest::newRow("properties that do more than draw")
            << "position:fixed;cursor:url(https://a/c.png), auto;filter:blur(2px);transition:all 1s;color:red"
            << "color:red" << false;
        // The empty declaration keeps its semicolon, hence the two in a row. The braces and
        // margin:0 run up to one semicolon and are dropped together as junk, while margin:1px
        // stands on its own.
        QTest::newRow("at-rule and junk between declarations")
            << "@import url(https://e.example/x.css);color:red;;x;{}margin:0;margin:1px"
            << "color:red;;margin:1px" << false;
        // After the newline, the second quote opens a string that runs to the end and swallows
        // color:red, so nothing is left to keep.
        QTest::newRow("string broken by a newline") << "font-family:'a\nb';color:red"
                                                    << "" << false;
        // The blank after 3c ends the escape and is not part of the text, so the font name still
        // reads the same while the written CSS can no longer close a style element.
        QTest::newRow("a less-than sign is never written as itself")
            << "font-family:\"</style><script>\", a\\3c b"
            << "font-family:\"\\3c /style>\\3c script>\", a\\3c b" << true;
        QTest::newRow("function left open is closed") << "background:rgb(1,2,3"
                                                      << "background:rgb(1,2,3)" << true;
        QTest::newRow("nothing that draws") << "behavior:url(x.htc)"
                                            << "" << false;
        // Nothing is refused, so an empty style counts as whole.
        QTest::newRow("empty") << ""
                               << "" << true;
    }
    void styleAttributes()
    {
        QFETCH(QString, style);
        QFETCH(QString, kept);
        QFETCH(bool, whole);
        const QString cleaned = cleanEmailStyleDeclarations(style);
        QCOMPARE(cleaned, kept);
        // What is kept reads back as itself and passes the check whole.
        QCOMPARE(cleanEmailStyleDeclarations(cleaned), cleaned);
        QVERIFY(isSafeEmailStyle(cleaned));
        // Asked of the original text, and not by comparing it with the cleaned one: removed
        // comments, merged repeats and an added closing paren change the text but leave the style
        // whole.
        QCOMPARE(isSafeEmailStyle(style), whole);
    }

    // The shapes and the at-rules, in style attributes and style blocks, through both outputs: the reader
    // (style rules written into the elements they name) and the browser copy (style blocks kept).
    void bothOutputs_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("browser");
        QTest::newRow("image-set behind a comment, attribute")
            << "<p style=\"color:red;background:0/**/image-set('/local/file' 1x)\">x</p>"
            << "<p style=\"color:red;\">x</p>"
            << "<p style=\"color:red;\">x</p>";
        // The reader writes declarations from a block as name, colon, blank, value, while the
        // browser copy keeps the block's own spacing. Attributes, as in the row above, keep theirs
        // in both outputs.
        QTest::newRow("image-set behind a comment, block")
            << "<style>p{color:red;background:0/**/image-set('/local/file' 1x)}</style><p>x</p>"
            << "<p style=\"color: red\">x</p>"
            << "<style>p{color:red;}</style><p>x</p>";
        QTest::newRow("address between comment marks, attribute")
            << "<p style=\"background-image:url(&quot;http://a/*&quot;), url('/local/file'), "
               "url(&quot;*/&quot;);color:red\">x</p>"
            << "<p style=\"color:red\">x</p>"
            << "<p style=\"color:red\">x</p>";
        QTest::newRow("address between comment marks, block")
            << "<style>p{background-image:url(\"http://a/*\"), url('/local/file'), url(\"*/\");color:red}</style>"
               "<p>x</p>"
            << "<p style=\"color: red\">x</p>"
            << "<style>p{color:red}</style><p>x</p>";
        QTest::newRow("escaped quote in image-set, block")
            << "<style>p{background-image:image-set(\"https://a/\\\")\", \"data:image/svg+xml,x\" 1x);color:red}"
               "</style><p>x</p>"
            << "<p style=\"color: red\">x</p>"
            << "<style>p{color:red}</style><p>x</p>";
        QTest::newRow("escaped quote in url, block")
            << "<style>p{background-image:url(\"https://a/\\\")\"), url(\"/local/\\\"file\");color:red}</style>"
               "<p>x</p>"
            << "<p style=\"color: red\">x</p>"
            << "<style>p{color:red}</style><p>x</p>";
        // If the string after the charset opened a comment, it would run to the mark in the
        // content value and hide the import. Both at-rules end at their semicolons, and the blank
        // before p is what remains between them and the rule.
        QTest::newRow("charset hides an import")
            << "<style>@charset \"/*\"; @import url(http://evil.example/x.css); p{content:\"*/\"}</style><p>x</p>"
            << "<p style=\"content: &quot;*/&quot;\">x</p>"
            << "<style> p{content:\"*/\"}</style><p>x</p>";
        // An at-rule with a block is dropped up to its matching brace, so the rules nested in it,
        // such as the blue ones, must not leak out as ordinary rules.
        QTest::newRow("at-rules that load or nest")
            << "<style>@font-face{font-family:F;src:url(https://cdn.example/f.woff)} "
               "@namespace svg url(http://www.w3.org/2000/svg); @import \"https://evil.example/x.css\"; "
               "@supports (display:grid){p{color:blue}} @keyframes k{from{color:red}to{color:blue}} "
               "@page{margin:0} @unknown x{p{color:blue}} p{color:green}</style><p>x</p>"
            << "<p style=\"color: green\">x</p>"
            << "<style> p{color:green}</style><p>x</p>";
        // The paragraph has both classes and ends up with a single color, blue, from the second
        // rule in the block. In the browser copy the refused background goes and the semicolon
        // after blue stays.
        QTest::newRow("media block checked inside")
            << "<style>@media only screen and (max-width: 620px) { .a { color: red } .b { color: blue; "
               "background: url(javascript:x) } }</style><p class=\"a b\">x</p>"
            << "<p class=\"a b\" style=\"color: blue\">x</p>"
            << "<style>@media only screen and (max-width: 620px) { .a { color: red } .b { color: blue;} }</style>"
               "<p class=\"a b\">x</p>";
        // An address in the condition costs the whole block, both color rules included; the rule
        // after it is untouched.
        QTest::newRow("media block with an address in its condition")
            << "<style>@media url(https://e.example/) { p { color: red } p { color: blue } } p{margin:0}</style>"
               "<p>x</p>"
            << "<p style=\"margin: 0\">x</p>"
            << "<style> p{margin:0}</style><p>x</p>";
        QTest::newRow("escaped function names, attribute")
            << "<p style=\"background:\\75 rl(/etc/passwd);background:ur\\l(/local/file);"
               "background-image:\\75 rl(https://cdn.example/a.png)\">x</p>"
            << "<p style=\"background-image:url(https://cdn.example/a.png)\">x</p>"
            << "<p style=\"background-image:url(https://cdn.example/a.png)\">x</p>";
        // Hex 67 is g, 72 is r and 63 is c, so the declarations are background with a local url,
        // which is dropped, and color, which is written back without escapes.
        QTest::newRow("escaped property and function names, block")
            << "<style>p{back\\67round:u\\72l(/etc/passwd);\\63olor:teal}</style><p>x</p>"
            << "<p style=\"color: teal\">x</p>"
            << "<style>p{color:teal}</style><p>x</p>";
        // The quote inside the second comment must not open a string, or the .x rule after it
        // would be lost.
        QTest::newRow("comments inside and around strings and names")
            << "<style>/* p{color:red} */p/**/{font-family:\"/*\", Arial;col/**/or:red;color/**/:/**/blue}"
               "/* \"*/ .x{color:red}</style><p>x</p>"
            << "<p style=\"font-family: &quot;/*&quot;, Arial; color: blue\">x</p>"
            << "<style>p{font-family:\"/*\", Arial;color:blue} .x{color:red}</style><p>x</p>";
        // The attribute is decoded before the CSS is read and encoded again when written, so
        // &quot; comes back as it was while the CSS escape in front of it is kept.
        QTest::newRow("escaped quotes in strings") << "<p style=\"font-family:'a\\'b', &quot;c\\&quot;d&quot;\">x</p>"
                                                   << "<p style=\"font-family:'a\\'b', &quot;c\\&quot;d&quot;\">x</p>"
                                                   << "<p style=\"font-family:'a\\'b', &quot;c\\&quot;d&quot;\">x</p>";
        // The cleaner adds a blank after each 3c escape. In the reader the value sits in an
        // attribute, so the quotes and greater-than signs are encoded there too.
        QTest::newRow("a style block cannot end its element")
            << "<style>p{font-family:\"\\3c/style>\\3c script>alert(1)\\3c/script>\"}</style><p>x</p>"
            << "<p style=\"font-family: &quot;\\3c /style&gt;\\3c script&gt;alert(1)\\3c /script&gt;&quot;\">x</p>"
            << "<style>p{font-family:\"\\3c /style>\\3c script>alert(1)\\3c /script>\"}</style>"
               "<p>x</p>";
    }
    void bothOutputs()
    {
        QFETCH(QString, raw);
        QFETCH(QString, reader);
        QFETCH(QString, browser);
        QCOMPARE(readerHtml(raw), reader);
        QCOMPARE(browserBody(raw), browser);
    }

    // Ordinary newsletter CSS is kept as written in the browser copy, and the reader applies the same rules.
    void ordinaryStyleSheetKeptAsWritten()
    {
        // The counts and the fifth rule below are tied to this file; whoever edits its style block
        // must change them as well.
        QFile file(testsupport::sourcePath(QStringLiteral("tests/features/email/corpus/ordinary_newsletter.html")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString raw = QString::fromUtf8(file.readAll());
        const QStringList blocks = emailStyleBlocks(raw);
        QCOMPARE(blocks.size(), 1);
        qsizetype budget = kMaxEmailCssChars;
        // Equality with the input shows that nothing was dropped and nothing reformatted.
        QCOMPARE(cleanEmailStyleSheet(blocks.at(0), budget), blocks.at(0));
        QVERIFY(browserBody(raw).contains(QStringLiteral("<style>") + blocks.at(0) + QStringLiteral("</style>")));
        // Takes the whole mail and finds the style block itself; the rules come in the order they
        // are written, so index 4 is the last of the five.
        const QList<EmailCssRule> rules = parseEmailCss(raw);
        QCOMPARE(rules.size(), 5);
        QCOMPARE(rules.at(4).selectors, QStringList {"td.cta"});
        QCOMPARE(rules.at(4).decls, (EmailCssDecls {{"background-color", "#005fff"}, {"border-radius", "6px"}}));
    }

    // Hostile sizes stay within the caps: declarations per rule or attribute (a repeated declaration counts once)
    // and style kept for one mail; the visible sentence is never pushed out.
    void caps()
    {
        // Placed after the hostile CSS in each mail below, so finding it at the end shows that the
        // visible text survived the cut.
        const QString sentence = QStringLiteral("Frase visible del correo.");
        // 100,000 repeats of one declaration on a paragraph: kept once.
        const QString repeated
            = "<p style=\"" + QStringLiteral("color:red;").repeated(100'000) + "\">" + sentence + "</p>";
        // The repeats make a million characters of attribute, 100,000 times the ten of color:red;
        // and one of them remains.
        QCOMPARE(readerHtml(repeated), "<p style=\"color:red;\">" + sentence + "</p>");
        QCOMPARE(browserBody(repeated), "<p style=\"color:red;\">" + sentence + "</p>");

        // 60,000 different declarations in one rule: the first of them up to the cap.
        QString rule = QStringLiteral("p{");
        // The values differ, so these are not repeats and the cap itself has to stop them.
        for (int i = 0; i < 60'000; ++i) {
            rule += QStringLiteral("margin-left:%1px;").arg(i);
        }
        rule += QLatin1Char('}');
        // Large enough that the number of declarations, not the characters kept, is the limit that
        // applies.
        qsizetype budget = 1'000'000;
        const QString kept = cleanEmailStyleSheet(rule, budget);
        QCOMPARE(kept.count(QLatin1String("margin-left")), kMaxEmailCssDeclarations);
        // Values start at 0, so a cap of 3 would keep 0, 1 and 2; the last one kept is always the
        // cap minus 1.
        QVERIFY(kept.endsWith(QStringLiteral("margin-left:%1px;}").arg(kMaxEmailCssDeclarations - 1)));
        const QString ruleMail = "<style>" + rule + "</style><p>" + sentence + "</p>";
        // The kept declarations all set the same property, so just the last of them reaches the
        // paragraph.
        QCOMPARE(readerHtml(ruleMail),
            QStringLiteral("<p style=\"margin-left: %1px\">").arg(kMaxEmailCssDeclarations - 1) + sentence + "</p>");
        QVERIFY(browserBody(ruleMail).endsWith("<p>" + sentence + "</p>"));

        // 60,000 different properties in one rule and on the paragraph itself: as many as the cap holds.
        QString properties;
        // Here the property names differ as well, so none overrides another and the full number up
        // to the cap has to be carried.
        for (int i = 0; i < 60'000; ++i) {
            properties += QStringLiteral("mso-x%1:1;").arg(i);
        }
        const QString propertiesMail
            = "<style>p{" + properties + "}</style><p style=\"" + properties + "\">" + sentence + "</p>";
        const QString propertiesReader = readerHtml(propertiesMail);
        QVERIFY(propertiesReader.endsWith(sentence + "</p>"));
        // The reader merges the block's rule into the paragraph's attribute, and the merged result
        // is held to one cap.
        QCOMPARE(propertiesReader.count(QLatin1String("mso-x")), kMaxEmailCssDeclarations);
        const QString propertiesBrowser = browserBody(propertiesMail);
        QVERIFY(propertiesBrowser.endsWith(sentence + "</p>"));
        // The browser copy keeps the block and the attribute apart, each with its own cap, hence
        // twice the number.
        QCOMPARE(propertiesBrowser.count(QLatin1String("mso-x")), 2 * kMaxEmailCssDeclarations);

        // A 500 KB style block: whole rules up to the cap, then the paragraph.
        QString sheet;
        for (int i = 0; sheet.size() < 500 * 1024; ++i) {
            // The color has three digits from 100 to 999. For .c1 it is 1 % 900 + 100 = 101, the
            // #101 expected from the reader below.
            sheet += QStringLiteral(".c%1{color:#%2;margin:0 auto}\n").arg(i).arg(i % 900 + 100);
        }
        const QString big = "<style>" + sheet + "</style><p class=\"c1\">" + sentence + "</p>";
        const QString body = browserBody(big);
        const QString style = styleBlockOf(body);
        QVERIFY2(style.size() <= kMaxEmailCssChars, qPrintable(QString::number(style.size())));
        // Rules are kept whole, so the cut can fall short by up to one rule. The longest here has
        // about 34 characters, well within the 100 allowed.
        QVERIFY(style.size() > kMaxEmailCssChars - 100);
        QVERIFY(style.endsWith(QLatin1Char('}')));
        QVERIFY(body.endsWith("<p class=\"c1\">" + sentence + "</p>"));
        QCOMPARE(readerHtml(big), "<p class=\"c1\" style=\"color: #101; margin: 0 auto\">" + sentence + "</p>");
        // Blocks after the cap is spent add nothing.
        const QString twice = "<style>" + sheet + "</style><style>p{color:red}</style><p>" + sentence + "</p>";
        QVERIFY(!browserBody(twice).contains(QLatin1String("<style>p{color:red}</style>")));
    }

    // Media blocks nest only so deep; deeper ones are dropped, with their rules.
    void mediaNesting()
    {
        const QString inner = QStringLiteral("p{color:red}");
        QString css = inner;
        // Four levels is the deepest nesting that is kept, and it comes back as written.
        for (int i = 0; i < 4; ++i) {
            css = QStringLiteral("@media screen{") + css + QLatin1Char('}');
        }
        qsizetype budget = kMaxEmailCssChars;
        QCOMPARE(cleanEmailStyleSheet(css, budget), css);
        css = QStringLiteral("@media screen{") + css + QLatin1Char('}');
        budget = kMaxEmailCssChars;
        // The fifth level is dropped with the rule inside it. The four around it are then empty
        // and are not written either, which leaves nothing at all.
        QCOMPARE(cleanEmailStyleSheet(css, budget), QString());
        // Open blocks thousands deep are read without recursion.
        budget = kMaxEmailCssChars;
        // That is 2.8 million characters of blocks never closed, with an open paren at the very
        // end; a call per level could exhaust the stack.
        QCOMPARE(cleanEmailStyleSheet(QStringLiteral("@media screen{").repeated(200'000) + QStringLiteral("("), budget),
            QString());
    }
};

QTEST_MAIN(TestEmailCss)
#include "tst_email_css.moc"
