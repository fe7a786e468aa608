#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace tervanis {

using EmailHtmlAttributes = QList<QPair<QString, QString>>; // lower-case name, decoded value

// Lets a caller adjust each element that the filter keeps: its lower-case tag and its remaining attributes,
// already checked. Returning false drops the element and everything inside it.
using EmailElementHook = std::function<bool(const QString &tag, EmailHtmlAttributes &attributes)>;

struct EmailHtmlFilterOptions
{
    // Style blocks are kept only for the browser copy; the reader applies their rules to the elements instead.
    bool keepStyleBlocks = false;
    EmailElementHook hook;
    // Bounds on what a renderer lays out, measured on the tree the parser built (0: none). Elements nested deeper
    // than maxDepth, and formatting elements (b, font, a and the like) inside more than maxFormattingDepth
    // others, lose their tags and keep their content.
    int maxDepth = 64;
    int maxFormattingDepth = 12;
    // Writing stops, with every open element closed, past this many blocks (paragraphs, list items, rows, line
    // breaks and the like) or table cells, or once the output holds maxOutput characters (text and tags as
    // written, entities included; a tag that does not fit is not written). Style (attributes and blocks) takes
    // at most half of maxOutput, and an attribute (but an image's source) at most a few kilobytes: the mail's
    // text is kept before what only dresses it.
    int maxBlocks = 10000;
    int maxCells = 2000;
    qsizetype maxOutput = 0;
    // Characters of text written without a place to break the line: a zero-width space is put in after them.
    int maxUnbrokenRun = 160;
    // The text view lays out a table's content again for each table around it, and every cell of a table's grid
    // (spanned columns included): work that doubles with each level of nesting. When the mail's tables would
    // cost more than this (in units of one character laid out once; 0: no bound), tables past the depth it
    // affords are written as blocks, their cells one after another, and column spans are held to a sane width.
    qint64 maxLayoutWork = 0;
    // Set from another thread to stop the work early (parsing included); what was written so far is then of no
    // use.
    const std::atomic_bool *cancelled = nullptr;
};

struct EmailHtmlFiltered
{
    QString html;
    // The content of the style elements the document holds where the filter keeps content, as parsed: not
    // text that only looks like a style block inside a comment, an attribute or a text field.
    QStringList styleBlocks;
    // Part of the mail was flattened or cut to stay within the bounds.
    bool shortened = false;
};

// A received mail's HTML parsed as a browser would and written back with only passive content: elements and
// attributes from an allow-list, addresses checked after entity decoding (web, mail and phone links; web and
// inline raster images), style free of scripts and foreign loads. Scripts, frames, forms and their controls,
// embedded objects, SVG and MathML, document-level elements (meta, base, link, title) and comments are gone;
// unknown elements keep their content without their tags.
QString filterEmailHtml(const QString &html, const EmailHtmlFilterOptions &options = {});
// The same with what was learnt on the way; nothing when the parser cannot be loaded or the work was cancelled.
std::optional<EmailHtmlFiltered> filterEmailDocument(const QString &html, const EmailHtmlFilterOptions &options = {});
// The style blocks of a mail as the filter finds them (see EmailHtmlFiltered::styleBlocks).
QStringList emailStyleBlocks(const QString &html);
// Whether mail HTML can be parsed here: false when the parser's library cannot be loaded.
bool emailHtmlParserAvailable();
// For tests: the library file the parser is loaded from. Has effect only before the first mail is parsed.
void setEmailHtmlParserLibrary(const QByteArray &file);

// Rewrites HTML text where a browser's tokenizer finds markup, without building a document: each attribute
// of a start tag (name, "=" and value as written, with its name in lower case) and the content of each style
// element (with an empty name) pass through edit; text, comments, end tags and the content of other raw-text
// elements stay as written. The open-element bounds are counted on the text, which can differ from the tree a
// parser builds (an end tag it ignores still counts as a close): they spare a parser work, they bound nothing.
using EmailMarkupEdit = std::function<QString(const QString &markup, const QString &attribute)>;
struct EmailMarkupBounds
{
    // Attributes kept on one tag (all when negative).
    int maxAttributes = -1;
    // Elements left open at once, counted on the text (elements that close themselves, like p and li, are
    // not counted): a start tag beyond them is dropped with the end tag that pairs with it (none when negative).
    int maxOpenElements = -1;
    // Formatting elements (b, font, a and the like) left open at once: the parser opens every one of them again
    // in each block that follows, so a start tag beyond them is dropped with the end tag that pairs with it
    // (none when negative). Also counted among the open elements above.
    int maxOpenFormatting = -1;
    // Characters kept of a style element's content (all when negative): the rest of it is left out.
    qsizetype maxStyleText = -1;
    // The text is read no further once the result holds this many characters (all when negative).
    qsizetype maxLength = -1;
};
QString editEmailMarkup(const QString &html, const EmailMarkupEdit &edit, const EmailMarkupBounds &bounds = {});

// Whether an address may be followed from a mail: http, https, mailto, tel, or one without a scheme.
bool isSafeEmailLink(const QString &address);
// Whether an image address may be loaded: http, https, or inline PNG, JPEG, GIF, WebP or BMP data.
bool isSafeEmailImage(const QString &address);
// The raster format an inline image's address names ("png", "jpeg", "jpg", "gif", "webp" or "bmp", in lower
// case); empty for any other address. The address is read as written: blanks and case are not folded.
QString emailRasterDataFormat(const QString &address);
// Whether every declaration of a style attribute only draws (read as the CSS syntax reads it, escapes and
// comments included): a property and functions from the allow-list, and every url() an image isSafeEmailImage
// allows. Style the filter keeps is cleaned declaration by declaration (see email_css.h).
bool isSafeEmailStyle(const QString &css);

} // namespace tervanis
