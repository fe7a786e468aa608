#pragma once

// Mails written to make an HTML parser or a text layout do more work than their size: generators of each shape
// at a given size, the structure a prepared document ends up with, and the process's peak memory. Shared by the
// reader's bound tests and the preparation benchmark.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include "support/process_memory.h"

#include <gumbo.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace tervanis::test {

// The sentences a hostile mail opens and ends with: the text the reader must still show.
inline const QString kOpening = QStringLiteral("Buenos días, le escribo por su pedido.");
inline const QString kEnding = QStringLiteral("Fin del correo, léase entero.");

// A block that opens formatting elements (each with its own attributes, so the parser keeps every one) and
// closes without them, then blocks of one letter up to about bytes, then a closing sentence: the parser opens
// every formatting element again in each of those blocks.
inline QString formattingPatternMail(const QString &tag, qsizetype bytes, const QString &ending = {})
{
    QString mail = QStringLiteral("<div>");
    for (int i = 0; i < 500; ++i) {
        mail += tag == u"font" ? QStringLiteral("<font color=#%1>").arg(i, 6, 16, QLatin1Char('0'))
                               : QStringLiteral("<%1 id=%2>").arg(tag).arg(i);
    }
    mail += QStringLiteral("</div>");
    const QString block = QStringLiteral("<div>x</div>");
    mail += block.repeated(std::max<qsizetype>(0, (bytes - mail.size() - ending.size()) / block.size()));
    return mail + ending;
}

// A thousand bold elements left open in a paragraph, then short paragraphs, then a sentence: about 12 KB.
inline QString reopenedBoldMail(const QString &sentence)
{
    QString mail = QStringLiteral("<p>");
    for (int i = 0; i < 1000; ++i) {
        mail += QStringLiteral("<b id=%1>").arg(i);
    }
    return mail + QStringLiteral("</p><p>x").repeated(300) + QStringLiteral("</p><p>") + sentence
        + QStringLiteral("</p>");
}

inline QString nestedTablesMail(int depth, const QString &content)
{
    return QStringLiteral("<table><tr><td>").repeated(depth) + content
        + QStringLiteral("</td></tr></table>").repeated(depth);
}

// Tables nested depth levels deep, their innermost cell holding about bytes of text.
inline QString nestedTablesWithTextMail(int depth, qsizetype bytes)
{
    return nestedTablesMail(depth, QStringLiteral("palabra ").repeated(std::max<qsizetype>(1, bytes / 8)));
}

// Elements opened and never closed, of kinds the parser nests in one another.
inline QString unclosedNestingMail(int depth, const QString &ending)
{
    return QStringLiteral("<div><span><blockquote><em><ul><li><section>").repeated(depth / 7) + ending;
}

// End tags in the wrong order, which make the parser move and copy formatting elements.
inline QString misnestedMail(int times, const QString &ending)
{
    return QStringLiteral("<b><i><p>uno</b>dos</i><a href=\"https://a.example/\">tres<div>cuatro</a>cinco</p></div>")
               .repeated(times)
        + ending;
}

inline QString manyAttributesMail(int tags, int attributes, const QString &ending)
{
    QString tag = QStringLiteral("<span");
    for (int i = 0; i < attributes; ++i) {
        tag += QStringLiteral(" data-a%1=\"%1\"").arg(i);
    }
    tag += QStringLiteral(">a</span>");
    return tag.repeated(tags) + ending;
}

inline QString manyImagesMail(int images, const QString &ending)
{
    QString mail;
    for (int i = 0; i < images; ++i) {
        mail
            += QStringLiteral("<img src=\"https://cdn.example/i%1.png?width=600\" width=\"600\" height=\"90\">").arg(i);
    }
    return mail + ending;
}

// An image as the Base64 of its PNG, as an inline image's address carries it.
inline QString pngBase64Of(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// An element opened again and again, each followed by an end tag that closes nothing (the parser ignores it):
// a tree as deep as the repeats, and for elements the parser looks past, a search through all of them per tag.
inline QString strayEndTagsMail(const QString &tag, int times, const QString &ending)
{
    return QStringLiteral("<%1></x>").arg(tag).repeated(times) + ending;
}

// A bold element whose end tag sits in a table cell, where the parser ignores it: each repeat nests one more bold
// around everything after it.
inline QString formattingThroughTablesMail(int times, const QString &ending)
{
    QString mail;
    for (int i = 0; i < times; ++i) {
        mail += QStringLiteral("<b id=%1><table><td></b></table>").arg(i);
    }
    return mail + QStringLiteral("<p>uno</p><p>dos</p>") + ending;
}

// One line of bytes characters with no blank in it.
inline QString unbrokenLineMail(qsizetype bytes, const QString &ending)
{
    return QStringLiteral("<p>") + QString(bytes, QLatin1Char('x')) + QStringLiteral("</p>") + ending;
}

inline QString tableMail(int rows, int columns, const QString &ending)
{
    const QString row
        = QStringLiteral("<tr>") + QStringLiteral("<td>c</td>").repeated(columns) + QStringLiteral("</tr>");
    return QStringLiteral("<table>") + row.repeated(rows) + QStringLiteral("</table>") + ending;
}

// A style block of about bytes before the mail's text.
inline QString styleBlockMail(qsizetype bytes, const QString &ending)
{
    QString css;
    for (int i = 0; css.size() < bytes; ++i) {
        css += QStringLiteral(".c%1{color:#%2;margin:1px}").arg(i).arg(i % 900 + 100);
    }
    return QStringLiteral("<style>") + css + QStringLiteral("</style>") + ending;
}

// A paragraph whose style repeats one declaration times over.
inline QString repeatedDeclarationMail(int times, const QString &sentence)
{
    return QStringLiteral("<p style=\"") + QStringLiteral("color:red;").repeated(times) + QStringLiteral("\">")
        + sentence + QStringLiteral("</p>");
}

// The kinds of mail that crashed, froze or outran the reader, each made to about bytes between an opening and a
// closing paragraph (opening and ending: their sentences).
struct HostileMailShape
{
    QString name;
    std::function<QString(qsizetype bytes)> make;
};

inline QList<HostileMailShape> hostileMailShapes(const QString &opening, const QString &ending)
{
    const QString first = QStringLiteral("<p>") + opening + QStringLiteral("</p>");
    const QString last = QStringLiteral("<p>") + ending + QStringLiteral("</p>");
    // The opening, piece as many times as fills bytes, the ending.
    const auto filled = [first, last](const QString &piece, qsizetype bytes) {
        return first + piece.repeated(std::max<qsizetype>(1, bytes / piece.size())) + last;
    };
    return {
        // The parser nests each marquee in the one before: the end tags it ignores close nothing.
        {QStringLiteral("stray end tags in marquee"),
            [=](qsizetype bytes) { return filled(QStringLiteral("<marquee></x>"), bytes); }},
        // Each bold element is closed inside a table cell, where the parser ignores the end tag.
        {QStringLiteral("bold around table cells"),
            [=](qsizetype bytes) {
                QString mail = first;
                for (int i = 0; mail.size() < bytes; ++i) {
                    mail += QStringLiteral("<b id=%1><table><td></b></table>").arg(i);
                }
                return mail + last;
            }},
        {QStringLiteral("plain text"), [=](qsizetype bytes) { return filled(QStringLiteral("palabra "), bytes); }},
        {QStringLiteral("one line without spaces"),
            [=](qsizetype bytes) { return filled(QStringLiteral("a"), bytes); }},
        {QStringLiteral("unclosed font"), [=](qsizetype bytes) { return filled(QStringLiteral("<font>"), bytes); }},
        {QStringLiteral("line breaks"), [=](qsizetype bytes) { return filled(QStringLiteral("<br>"), bytes); }},
        {QStringLiteral("misnested formatting and blocks"),
            [=](qsizetype bytes) { return first + misnestedMail(int(bytes / 90), last); }},
        {QStringLiteral("table rows of 10 cells"),
            [=](qsizetype bytes) {
                const QString row = "<tr>" + QStringLiteral("<td>c</td>").repeated(10) + "</tr>";
                return first + "<table>" + row.repeated(std::max<qsizetype>(1, bytes / row.size())) + "</table>" + last;
            }},
        {QStringLiteral("properties in one style rule"),
            [=](qsizetype bytes) {
                return "<style>p{" + QStringLiteral("color:red;").repeated(std::max<qsizetype>(1, bytes / 10))
                    + "}</style>" + first + last;
            }},
        {QStringLiteral("one declaration repeated on a paragraph"),
            [=](qsizetype bytes) {
                return first + "<p style=\"" + QStringLiteral("color:red;").repeated(std::max<qsizetype>(1, bytes / 10))
                    + "\">" + ending + "</p>";
            }},
        {QStringLiteral("a style block"),
            [=](qsizetype bytes) {
                return "<style>" + QStringLiteral(".c{color:red}").repeated(std::max<qsizetype>(1, bytes / 13))
                    + "</style>" + first + last;
            }},
    };
}

inline HostileMailShape hostileMailShape(const QString &name, const QString &opening, const QString &ending)
{
    for (const HostileMailShape &shape : hostileMailShapes(opening, ending)) {
        if (shape.name == name) {
            return shape;
        }
    }
    qFatal("no mail shape %s", qPrintable(name));
}

// What a prepared document is made of, read back with the parser a browser would use.
struct MailStructure
{
    // The most formatting elements (b, font, a and the like), tables and elements around one node.
    int formattingDepth = 0;
    int tableDepth = 0;
    int depth = 0;
    qsizetype elements = 0;
    // Blocks (paragraphs, items, rows, line breaks and the like) and table cells.
    qsizetype blocks = 0;
    qsizetype cells = 0;
    // The most characters of text in a row with no blank or zero-width space, across inline elements.
    qsizetype longestRun = 0;
};

inline MailStructure mailStructureOf(const QString &html)
{
    static const QList<GumboTag> formatting {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM,
        GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG,
        GUMBO_TAG_TT, GUMBO_TAG_U};
    static const QList<GumboTag> blocks {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE,
        GUMBO_TAG_BR, GUMBO_TAG_CAPTION, GUMBO_TAG_CENTER, GUMBO_TAG_DD, GUMBO_TAG_DETAILS, GUMBO_TAG_DIV, GUMBO_TAG_DL,
        GUMBO_TAG_DT, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER, GUMBO_TAG_H1, GUMBO_TAG_H2,
        GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_HEADER, GUMBO_TAG_HR, GUMBO_TAG_LI,
        GUMBO_TAG_MAIN, GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PRE, GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,
        GUMBO_TAG_TABLE, GUMBO_TAG_TR, GUMBO_TAG_UL};
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    MailStructure structure;
    struct Step
    {
        const GumboNode *node;
        int formatting;
        int tables;
        int depth;
    };
    // In document order, so that runs of text continue from one inline element into the next.
    std::vector<Step> pending {{output->root, 0, 0, 0}};
    qsizetype run = 0;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (!step.node) {
            run = 0; // the end of a block
            continue;
        }
        if (step.node->type == GUMBO_NODE_TEXT || step.node->type == GUMBO_NODE_WHITESPACE) {
            for (const QChar c : QString::fromUtf8(step.node->v.text.text)) {
                run = c.isSpace() || c == QChar(0x200B) ? 0 : run + 1;
                structure.longestRun = std::max(structure.longestRun, run);
            }
            continue;
        }
        if (step.node->type != GUMBO_NODE_ELEMENT) {
            continue;
        }
        const GumboElement &element = step.node->v.element;
        ++structure.elements;
        if (blocks.contains(element.tag) || element.tag == GUMBO_TAG_TD || element.tag == GUMBO_TAG_TH) {
            run = 0;
            ++(blocks.contains(element.tag) ? structure.blocks : structure.cells);
            pending.push_back({nullptr, 0, 0, 0});
        }
        const int formattingDepth = step.formatting + (formatting.contains(element.tag) ? 1 : 0);
        const int tableDepth = step.tables + (element.tag == GUMBO_TAG_TABLE ? 1 : 0);
        structure.formattingDepth = std::max(structure.formattingDepth, formattingDepth);
        structure.tableDepth = std::max(structure.tableDepth, tableDepth);
        structure.depth = std::max(structure.depth, step.depth + 1);
        // A style block's text is not laid out.
        for (unsigned i = element.tag == GUMBO_TAG_STYLE ? 0 : element.children.length; i-- > 0;) {
            pending.push_back({static_cast<const GumboNode *>(element.children.data[i]), formattingDepth, tableDepth,
                step.depth + 1});
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return structure;
}

} // namespace tervanis::test
