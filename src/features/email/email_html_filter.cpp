#include "features/email/email_html_filter.h"

#include "features/email/email_css.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <gumbo.h>

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace tervanis {

namespace {

Q_LOGGING_CATEGORY(lcMailHtml, "tervanis.email.html", QtWarningMsg)

// More attributes than any real mail puts on one tag; more parse errors than anything reads.
constexpr int kMaxMailAttributes = 256;
constexpr int kMaxMailParseErrors = 16;
// The longest style attribute written: a designed mail puts a few hundred characters on an element. No other
// attribute is longer either, but an image's source: the reader decodes it, the browser copy counts it whole.
constexpr qsizetype kMaxMailElementStyle = 8 * 1024;
constexpr qsizetype kMaxMailAttributeValue = kMaxMailElementStyle;
// A first, cheap cut made on the markup before the parser runs. It counts on the text, so it can be wrong about
// the tree (an end tag the parser ignores still counts as a close): it only spares the parser work in the common
// shapes. What the document may cost is bounded on the tree the parser built, by the serializer below.
constexpr int kMaxMailOpenElements = 512;
constexpr int kMaxMailOpenFormatting = 12;
// The parser's memory for one mail, counted with what the system spends on each block: its tree takes up to
// about 130 bytes for each byte of the densest markup (a paragraph of one-letter attributes), a few for text.
constexpr std::size_t kMailParseBaseMemory = std::size_t(32) << 20;
constexpr std::size_t kMailParseMemoryPerByte = 128;
constexpr std::size_t kMailParseMaxMemory = std::size_t(512) << 20;
// Eight times what the reader shows: the rest of a longer mail is not parsed.
constexpr qsizetype kMaxMailParsedBytes = 2'000'000;
// A style block longer than this could not be kept whole in any output; its rest would only push the mail's text
// past what is parsed.
constexpr qsizetype kMaxMailStyleText = 256 * 1024;
// The parser's processor time for one mail: for the bytes it reads and the nodes it makes (markup the parser
// copies into every block makes many), each several times what it takes for them. Markup that makes it search
// deep stacks of open elements for every tag costs time in the square of its length without making more nodes;
// it runs out of time early and is parsed again from a shorter start of the mail.
constexpr qint64 kMailParseBaseNs = 250'000'000;
constexpr qint64 kMailParseNsPerByte = 500;
constexpr qint64 kMailParseNsPerAllocation = 1000;
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer makes every block the parser takes cost several times as much.
constexpr qint64 kMailParseTimeScale = 4;
#else
constexpr qint64 kMailParseTimeScale = 1;
#endif
constexpr int kMailParseShrink = 8;
constexpr qsizetype kMinMailParsedBytes = 4096;

// The HTML parser's library is opened on the first mail filtered, not at process start: the first window shows
// no mail, and every library linked to the program is mapped and relocated before it. Only these entry points
// are used; their types come from the parser's own header.
struct MailHtmlParser
{
    decltype(&gumbo_parse_with_options) parse = nullptr;
    decltype(&gumbo_normalized_tagname) normalizedTagName = nullptr;
    decltype(&gumbo_tag_from_original_text) tagFromOriginalText = nullptr;
    const GumboOptions *defaultOptions = nullptr;
};

// The file the linker would name (the library's ABI has kept this version since its first release).
QByteArray &mailHtmlParserFile()
{
    static QByteArray file = QByteArrayLiteral("libgumbo.so.1");
    return file;
}

std::optional<MailHtmlParser> openMailHtmlParser()
{
    const QByteArray file = mailHtmlParserFile();
    // Kept for the life of the process; local, so its names do not join the program's global scope.
    void *library = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char *reason = dlerror();
        qCWarning(lcMailHtml, "the HTML parser cannot be loaded: %s", reason ? reason : file.constData());
        return std::nullopt;
    }
    MailHtmlParser parser;
    parser.parse = reinterpret_cast<decltype(parser.parse)>(dlsym(library, "gumbo_parse_with_options"));
    parser.normalizedTagName
        = reinterpret_cast<decltype(parser.normalizedTagName)>(dlsym(library, "gumbo_normalized_tagname"));
    parser.tagFromOriginalText
        = reinterpret_cast<decltype(parser.tagFromOriginalText)>(dlsym(library, "gumbo_tag_from_original_text"));
    parser.defaultOptions = static_cast<const GumboOptions *>(dlsym(library, "kGumboDefaultOptions"));
    if (!parser.parse || !parser.normalizedTagName || !parser.tagFromOriginalText || !parser.defaultOptions) {
        qCWarning(lcMailHtml, "%s lacks an entry point the mail filter uses", file.constData());
        dlclose(library);
        return std::nullopt;
    }
    return parser;
}

// Null when the library cannot be used; tried once.
const MailHtmlParser *mailHtmlParser()
{
    static const std::optional<MailHtmlParser> parser = openMailHtmlParser();
    return parser ? &*parser : nullptr;
}

// Elements written back with their tags.
const QSet<QString> &keptMailElements()
{
    static const QSet<QString> tags {"a", "abbr", "address", "article", "aside", "b", "bdi", "bdo", "big",
        "blockquote", "br", "caption", "center", "cite", "code", "col", "colgroup", "dd", "del", "details", "dfn",
        "div", "dl", "dt", "em", "figcaption", "figure", "font", "footer", "h1", "h2", "h3", "h4", "h5", "h6",
        "header", "hr", "i", "img", "ins", "kbd", "li", "main", "mark", "nav", "ol", "p", "pre", "q", "s", "samp",
        "section", "small", "span", "strike", "strong", "sub", "summary", "sup", "table", "tbody", "td", "tfoot",
        "th", "thead", "time", "tr", "tt", "u", "ul", "var", "wbr"};
    return tags;
}

// Elements dropped together with everything inside them: active or embedded content, form controls and the
// document's own head.
const QSet<QString> &droppedMailElements()
{
    static const QSet<QString> tags {"script", "style", "noscript", "template", "iframe", "frame", "frameset",
        "noframes", "object", "embed", "applet", "param", "input", "button", "select", "option", "optgroup",
        "textarea", "datalist", "output", "keygen", "meta", "base", "link", "title", "audio", "video",
        "source", "track", "canvas", "dialog", "portal", "svg", "math", "xml", "xmp", "plaintext", "noembed",
        "image", "isindex", "menuitem"};
    return tags;
}

// Elements that hold nothing and are written without a closing tag.
const QSet<QString> &voidMailElements()
{
    static const QSet<QString> tags {"br", "col", "hr", "img", "wbr"};
    return tags;
}

// Attributes kept on any kept element; the addresses among them are checked on their own.
const QSet<QString> &keptMailAttributes()
{
    static const QSet<QString> names {"style", "class", "id", "title", "dir", "lang", "align", "valign", "width",
        "height", "bgcolor", "color", "face", "size", "border", "cellpadding", "cellspacing", "colspan", "rowspan",
        "span", "nowrap", "alt", "name", "start", "type", "reversed", "scope", "headers", "abbr", "summary", "frame",
        "rules", "datetime", "noshade", "clear", "hspace", "vspace", "char", "charoff", "open", "target", "rel",
        "href", "src", "background", "cite"};
    return names;
}

QString gumboPieceText(const char *data, size_t length)
{
    return QString::fromUtf8(data, qsizetype(length));
}

QString mailTagName(const GumboNode *node)
{
    const GumboElement &element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        return QString::fromLatin1(mailHtmlParser()->normalizedTagName(element.tag));
    }
    GumboStringPiece original = element.original_tag;
    mailHtmlParser()->tagFromOriginalText(&original);
    return gumboPieceText(original.data, original.length).toLower();
}

// Browsers ignore blanks and control characters around and inside a scheme, so they are removed before the
// scheme is read.
QString mailCompactAddress(const QString &address)
{
    static const QRegularExpression ignored(QStringLiteral("[\\x00-\\x20\\x7f]"));
    return QString(address).remove(ignored);
}

// The scheme in lower case, or empty when the address has none (a relative address or a fragment).
QString mailAddressScheme(const QString &compact)
{
    static const QRegularExpression scheme(QStringLiteral("^([a-zA-Z][a-zA-Z0-9+.\\-]*):"));
    const QRegularExpressionMatch match = scheme.match(compact);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// The parts of a table that only mean something inside one.
bool isMailTablePart(const QString &tag)
{
    return tag == u"tr" || tag == u"td" || tag == u"th" || tag == u"tbody" || tag == u"thead" || tag == u"tfoot"
        || tag == u"caption" || tag == u"colgroup" || tag == u"col";
}

// The elements the parser keeps in its list of active formatting elements: while one is open, every block that
// closes around it makes the parser open a copy of it again, with its attributes, before the next content.
bool isMailFormattingElement(const QString &tag)
{
    static const QSet<QString> tags {
        "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"};
    return tags.contains(tag);
}

// Elements the text view lays out as blocks of their own (a line break starts a line, which costs as much).
bool isMailBlockElement(const QString &tag)
{
    static const QSet<QString> tags {"address", "article", "aside", "blockquote", "br", "caption", "center", "dd",
        "details", "div", "dl", "dt", "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header",
        "hr", "li", "main", "nav", "ol", "p", "pre", "section", "summary", "table", "tr", "ul"};
    return tags.contains(tag);
}

bool isMailLinkAttribute(const QString &name)
{
    return name == u"href" || name == u"cite";
}

bool isMailImageAttribute(const QString &name)
{
    return name == u"src" || name == u"background";
}

// The element's attributes that may be written; dropped is set when one was too long to keep.
EmailHtmlAttributes keptMailAttributesOf(const GumboElement &element, const QString &tag, bool &dropped)
{
    EmailHtmlAttributes out;
    QSet<QString> seen;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
        if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) {
            continue;
        }
        const QString name = QString::fromUtf8(attribute->name).toLower();
        if (!keptMailAttributes().contains(name) || seen.contains(name)) {
            continue;
        }
        QString value = QString::fromUtf8(attribute->value);
        if (isMailLinkAttribute(name) && !isSafeEmailLink(value)) {
            continue;
        }
        if (isMailImageAttribute(name) && (!isSafeEmailImage(value) || (name == u"src" && tag != u"img"))) {
            continue;
        }
        if (name == u"style") {
            // Only the declarations that draw, written again from what was checked (repeats once): what is
            // still too long to lay out goes.
            value = cleanEmailStyleDeclarations(value);
            if (value.isEmpty()) {
                continue;
            }
        }
        if (value.size() > kMaxMailAttributeValue && name != u"src") {
            dropped = true;
            continue;
        }
        if (name == u"target" && value.trimmed().toLower() != u"_blank") {
            continue;
        }
        seen.insert(name);
        out.append({name, value});
    }
    // A link that opens elsewhere does not hand the mail page to what it opens.
    if (seen.contains(QStringLiteral("target"))) {
        out.removeIf([](const auto &attribute) { return attribute.first == u"rel"; });
        out.append({QStringLiteral("rel"), QStringLiteral("noopener noreferrer")});
    }
    return out;
}

// The text with the characters markup gives a meaning written as entities, no longer than limit: what does not
// fit whole (an entity, a character of two halves) is left out, and cut is then set.
QString mailEscapedText(QStringView text, qsizetype limit = std::numeric_limits<qsizetype>::max(), bool *cut = nullptr)
{
    QString out;
    out.reserve(std::min(text.size(), limit));
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        QStringView piece = text.sliced(at, 1);
        switch (c.unicode()) {
        case '&':
            piece = u"&amp;";
            break;
        case '<':
            piece = u"&lt;";
            break;
        case '>':
            piece = u"&gt;";
            break;
        case '"':
            piece = u"&quot;";
            break;
        case 0:
            continue;
        default:
            if (c.isHighSurrogate()) {
                // The first half alone is what a cut before this left: it is not written.
                if (at + 1 == text.size()) {
                    continue;
                }
                piece = text.sliced(at++, 2);
            }
        }
        if (out.size() + piece.size() > limit) {
            if (cut) {
                *cut = true;
            }
            break;
        }
        out += piece;
    }
    return out;
}

// One mail as the parser left it, with what the bounds took away on the way.
struct ParsedMail
{
    const GumboNode *document = nullptr;
    // Characters of the mail as given to the parser.
    qsizetype size = 0;
    // The parse went past its memory and was made again without any formatting element: their text stays.
    bool formattingDropped = false;
    // Only the start of the mail was parsed.
    bool cut = false;
};

// What laying a cell out costs the text view, in characters laid out: about a short paragraph.
constexpr double kMailCellLayoutWork = 128;
// Columns one cell may span in the text view (its grid takes every spanned column); HTML itself allows 1,000.
constexpr int kMaxMailColumnSpan = 64;
// Characters that copies of formatting elements (opened again by the parser in each block) may add to the
// output: some tens of kilobytes and half the mail.
constexpr qsizetype kMailCopiedFormattingBase = 64 * 1024;

int mailColumnSpan(const GumboElement &element)
{
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
        if (qstrcmp(attribute->name, "colspan") == 0) {
            return std::clamp(QByteArray(attribute->value).trimmed().toInt(), 1, kMaxMailColumnSpan);
        }
    }
    return 1;
}

// The deepest nesting of tables the text view lays out within budget. It lays a table's content out once more
// for every table around it, and every cell of a table's grid (spanned columns included) as well, so the work
// of a mail with its tables kept to depth d is the sum over its characters and cells of 2 to the power of
// min(table depth, d). Text past the output cut is never laid out and not counted.
int affordableMailTableDepth(const GumboNode *root, qint64 budget, qsizetype maxText, const std::atomic_bool *cancelled)
{
    struct Step
    {
        const GumboNode *node;
        unsigned next;
    };
    struct Grid
    {
        qint64 rows = 0;
        qint64 columns = 0;
    };
    std::vector<double> work(1, 0.0); // by the number of tables around
    std::vector<Step> stack {{root, 0}};
    std::vector<Grid> tables;
    qsizetype text = 0;
    unsigned steps = 0;
    while (!stack.empty()) {
        if (++steps % 1024 == 0 && cancelled && cancelled->load(std::memory_order_relaxed)) {
            return 0;
        }
        Step &step = stack.back();
        const GumboNode *node = step.node;
        const GumboVector &children
            = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        if (step.next >= children.length) {
            if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_TABLE) {
                work[tables.size()] += kMailCellLayoutWork * double(tables.back().rows * tables.back().columns);
                tables.pop_back();
            }
            stack.pop_back();
            continue;
        }
        const auto *child = static_cast<const GumboNode *>(children.data[step.next++]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
            const qsizetype length = qsizetype(qstrlen(child->v.text.text));
            if (text < maxText || maxText <= 0) {
                work[tables.size()] += double(length);
            }
            text += length;
            continue;
        }
        if (child->type != GUMBO_NODE_ELEMENT) {
            continue;
        }
        const GumboElement &element = child->v.element;
        if (element.tag == GUMBO_TAG_TABLE) {
            tables.push_back({});
            if (work.size() <= tables.size()) {
                work.push_back(0.0);
            }
        } else if (element.tag == GUMBO_TAG_TR && !tables.empty()) {
            qint64 columns = 0;
            for (unsigned i = 0; i < element.children.length; ++i) {
                const auto *cell = static_cast<const GumboNode *>(element.children.data[i]);
                if (cell->type == GUMBO_NODE_ELEMENT
                    && (cell->v.element.tag == GUMBO_TAG_TD || cell->v.element.tag == GUMBO_TAG_TH)) {
                    columns += mailColumnSpan(cell->v.element);
                }
            }
            ++tables.back().rows;
            tables.back().columns = std::max(tables.back().columns, columns);
        }
        stack.push_back({child, 0});
    }
    for (int depth = int(work.size()) - 1; depth > 0; --depth) {
        double total = 0;
        for (int around = 0; around < int(work.size()); ++around) {
            total += std::ldexp(work[size_t(around)], std::min(around, depth));
        }
        if (total <= double(budget)) {
            return depth;
        }
    }
    return 0;
}

// One step of the walk: a node whose children are written next, and the closing tag owed after them.
struct FilterFrame
{
    const GumboNode *node;
    unsigned next = 0;
    QString closing;
    // The frame of a table element: its state is dropped with it.
    bool table = false;
    // Its tag counts among the formatting elements around, or ends a block.
    bool formatting = false;
    bool block = false;
};

// Where a line may break that the mail's text does not offer one.
constexpr QChar kMailBreakOpportunity(0x200B);

class MailSerializer
{
public:
    MailSerializer(const EmailHtmlFilterOptions &options, bool write) : m_options(options), m_write(write) { }

    // Written with an explicit stack: a mail nested thousands of levels deep must not exhaust the call stack.
    // Nothing when cancelled.
    std::optional<EmailHtmlFiltered> write(const ParsedMail &mail)
    {
        m_result.shortened = mail.formattingDropped || mail.cut;
        m_copiedFormattingBudget = kMailCopiedFormattingBase + mail.size / 2;
        if (m_write && m_options.maxLayoutWork > 0) {
            m_tableDepthAllowed = affordableMailTableDepth(
                mail.document, m_options.maxLayoutWork, m_options.maxOutput, m_options.cancelled);
        }
        std::vector<FilterFrame> stack;
        stack.push_back({mail.document, 0, QString()});
        unsigned steps = 0;
        while (!stack.empty()) {
            if (++steps % 1024 == 0 && isCancelled()) {
                return std::nullopt;
            }
            if (m_full || (m_options.maxOutput > 0 && m_result.html.size() >= m_options.maxOutput)) {
                // Cut here: what is open is closed, so the rest of the page stays as written.
                m_result.shortened = true;
                for (auto frame = stack.crbegin(); frame != stack.crend(); ++frame) {
                    m_result.html += frame->closing;
                }
                break;
            }
            FilterFrame &frame = stack.back();
            const GumboVector &children = childrenOf(frame.node);
            if (frame.next >= children.length) {
                m_result.html += frame.closing;
                m_depth -= frame.closing.isEmpty() ? 0 : 1;
                m_formattingDepth -= frame.formatting ? 1 : 0;
                m_run = frame.block ? 0 : m_run;
                if (frame.table) {
                    m_keptTables -= m_tables.back() ? 1 : 0;
                    m_tables.pop_back();
                }
                stack.pop_back();
                continue;
            }
            const auto *child = static_cast<const GumboNode *>(children.data[frame.next++]);
            if (std::optional<FilterFrame> opened = open(child)) {
                m_depth += opened->closing.isEmpty() ? 0 : 1;
                m_formattingDepth += opened->formatting ? 1 : 0;
                stack.push_back(*opened);
            }
        }
        if (isCancelled()) {
            return std::nullopt;
        }
        return std::move(m_result);
    }

private:
    static const GumboVector &childrenOf(const GumboNode *node)
    {
        return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    }

    bool isCancelled() const { return m_options.cancelled && m_options.cancelled->load(std::memory_order_relaxed); }

    // Style may fill half of the output: the text is kept before it.
    qsizetype styleRoom() const
    {
        return m_options.maxOutput > 0 ? m_options.maxOutput / 2 - m_styleWritten
                                       : std::numeric_limits<qsizetype>::max();
    }

    void writeText(const char *utf8)
    {
        if (!m_write) {
            return;
        }
        QString text = QString::fromUtf8(utf8);
        // Cut where its entities and break opportunities fill the output; escaping never makes text shorter
        // (but for NULs, which are dropped), so no more than the room left is looked at.
        const qsizetype room = m_options.maxOutput > 0
            ? std::max<qsizetype>(0, m_options.maxOutput - m_result.html.size())
            : std::numeric_limits<qsizetype>::max();
        bool cut = text.size() > room;
        if (cut) {
            text.truncate(room);
        }
        if (m_options.maxUnbrokenRun > 0) {
            text = withBreakOpportunities(text);
        }
        m_result.html += mailEscapedText(text, room, &cut);
        if (cut) {
            m_result.shortened = true;
            m_full = true;
        }
    }

    // The text with a zero-width space wherever it would otherwise run on longer than the view can break. The
    // run goes on across inline elements and ends at a blank or a block.
    QString withBreakOpportunities(const QString &text)
    {
        QString out;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar c = text.at(at);
            if (c.isSpace() || c == kMailBreakOpportunity) {
                m_run = 0;
            } else if (++m_run > m_options.maxUnbrokenRun && !c.isLowSurrogate()) {
                if (out.isEmpty()) {
                    out.reserve(text.size() + text.size() / m_options.maxUnbrokenRun + 1);
                    out = text.left(at);
                }
                out += kMailBreakOpportunity;
                m_run = 1;
            }
            if (!out.isEmpty()) {
                out += c;
            }
        }
        return out.isEmpty() ? text : out;
    }

    // Whether one more of the blocks or cells the view lays out fits; when not, the writing ends here.
    bool countLayout(const QString &tag)
    {
        const bool cell = tag == u"td" || tag == u"th";
        int &count = cell ? m_cells : m_blocks;
        const int bound = cell ? m_options.maxCells : m_options.maxBlocks;
        if ((cell || isMailBlockElement(tag)) && bound > 0 && ++count > bound) {
            m_full = true;
            return false;
        }
        return true;
    }

    // Writes what comes before a node's children; returns the frame for them, or nothing when the node is done.
    std::optional<FilterFrame> open(const GumboNode *node)
    {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            writeText(node->v.text.text);
            return std::nullopt;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_TEMPLATE:
        case GUMBO_NODE_DOCUMENT:
            return std::nullopt;
        case GUMBO_NODE_ELEMENT:
            break;
        }
        const GumboElement &element = node->v.element;
        // SVG and MathML carry their own script and link semantics: none of it is kept.
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
            return std::nullopt;
        }
        const QString tag = mailTagName(node);
        if (tag == u"style") {
            writeStyleBlock(element);
            return std::nullopt;
        }
        if (droppedMailElements().contains(tag)) {
            return std::nullopt;
        }
        const bool isVoid = voidMailElements().contains(tag);
        if (!keptMailElements().contains(tag) || !m_write) {
            return FilterFrame {node, 0, QString()}; // html, body, form, unknown tags: their content only
        }
        const bool tooDeep = !isVoid && m_options.maxDepth > 0 && m_depth >= m_options.maxDepth;
        const bool formatting = isMailFormattingElement(tag);
        // The tag written for the element: a cell of a table written as blocks is a block of its own.
        QString written = tag;
        if (m_options.maxLayoutWork > 0 && tag == u"table") {
            const bool kept = !tooDeep && m_keptTables < m_tableDepthAllowed;
            m_tables.push_back(kept);
            m_keptTables += kept ? 1 : 0;
            if (!kept) {
                m_result.shortened = true;
                return FilterFrame {node, 0, QString(), true};
            }
        } else if (m_options.maxLayoutWork > 0 && !m_tables.empty() && !m_tables.back() && isMailTablePart(tag)) {
            if (tag != u"td" && tag != u"th" && tag != u"caption") {
                return isVoid ? std::nullopt : std::optional(FilterFrame {node, 0, QString()});
            }
            written = QStringLiteral("div");
        }
        if (tooDeep
            || (formatting && m_options.maxFormattingDepth > 0 && m_formattingDepth >= m_options.maxFormattingDepth)) {
            // Too deep to lay out in reasonable time: the content stays, its nesting goes.
            m_result.shortened = true;
            return FilterFrame {node, 0, QString()};
        }
        if (!countLayout(written)) {
            return std::nullopt;
        }
        bool attributeDropped = false;
        EmailHtmlAttributes attributes = keptMailAttributesOf(element, tag, attributeDropped);
        if (m_options.hook) {
            if (!m_options.hook(tag, attributes)) {
                return std::nullopt;
            }
            // A hook may write style from elsewhere (the mail's style blocks): it passes the same checks.
            for (auto &attribute : attributes) {
                if (attribute.first != u"style") {
                    continue;
                }
                attribute.second = cleanEmailStyleDeclarations(attribute.second);
                if (attribute.second.size() > kMaxMailElementStyle) {
                    attributeDropped = true;
                    attribute.second.clear();
                }
            }
            attributes.removeIf(
                [](const auto &attribute) { return attribute.first == u"style" && attribute.second.isEmpty(); });
        }
        attributes.removeIf([&](const auto &attribute) {
            const bool dropped = attribute.first == u"style" && attribute.second.size() > styleRoom();
            attributeDropped = attributeDropped || dropped;
            return dropped;
        });
        m_result.shortened = m_result.shortened || attributeDropped;
        if (m_options.maxLayoutWork > 0) {
            for (auto &attribute : attributes) {
                if (attribute.first == u"colspan" && attribute.second.trimmed().toInt() > kMaxMailColumnSpan) {
                    attribute.second = QString::number(kMaxMailColumnSpan);
                }
            }
        }
        QString start = QLatin1Char('<') + written;
        for (const auto &attribute : std::as_const(attributes)) {
            const QString value = mailEscapedText(attribute.second);
            m_styleWritten += attribute.first == u"style" ? value.size() : 0;
            start += QLatin1Char(' ') + attribute.first + QStringLiteral("=\"") + value + QLatin1Char('"');
        }
        start += QLatin1Char('>');
        // The parser's own copies of formatting elements (each block that closes around one opens it again) add
        // markup the mail does not hold; past their share they keep their content without their tags.
        if (node->parse_flags
            & (GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED)) {
            m_copiedFormatting += start.size() + written.size() + 3;
            if (m_copiedFormatting > m_copiedFormattingBudget) {
                m_result.shortened = true;
                return FilterFrame {node, 0, QString()};
            }
        }
        if (m_options.maxOutput > 0 && m_result.html.size() + start.size() > m_options.maxOutput) {
            // No room for the tag: the writing ends before it.
            m_full = true;
            return std::nullopt;
        }
        const bool block = isMailBlockElement(written) || written == u"td" || written == u"th";
        m_run = block ? 0 : m_run;
        m_result.html += start;
        if (isVoid) {
            return std::nullopt;
        }
        return FilterFrame {node, 0, QStringLiteral("</") + written + QLatin1Char('>'),
            m_options.maxLayoutWork > 0 && tag == u"table", formatting, block};
    }

    void writeStyleBlock(const GumboElement &element)
    {
        QString css;
        for (unsigned i = 0; i < element.children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
                css += QString::fromUtf8(child->v.text.text);
            }
        }
        m_result.styleBlocks.append(css);
        if (!m_write || !m_options.keepStyleBlocks) {
            return;
        }
        // Written again from what was checked: only rules that draw, within the mail's share of style.
        const QString kept = cleanEmailStyleSheet(css, m_styleBudget);
        // Rules past the mail's share of style, or past what is read of one block, are lost: say so.
        m_result.shortened = m_result.shortened || m_styleBudget <= 0 || css.size() > kMaxEmailCssRead;
        if (kept.size() > styleRoom()) {
            m_result.shortened = true;
            return;
        }
        if (!kept.isEmpty()) {
            m_styleWritten += kept.size();
            m_result.html += QStringLiteral("<style>") + kept + QStringLiteral("</style>");
        }
    }

    const EmailHtmlFilterOptions &m_options;
    const bool m_write;
    int m_depth = 0;
    int m_formattingDepth = 0;
    int m_blocks = 0;
    int m_cells = 0;
    // Characters written since the last place the line may break.
    int m_run = 0;
    qsizetype m_styleWritten = 0;
    // A layout bound was reached: nothing more is written.
    bool m_full = false;
    // Tables around the element being written, innermost last: whether each is written as a table.
    std::vector<bool> m_tables;
    int m_keptTables = 0;
    int m_tableDepthAllowed = std::numeric_limits<int>::max();
    qsizetype m_copiedFormatting = 0;
    qsizetype m_copiedFormattingBudget = 0;
    qsizetype m_styleBudget = kMaxEmailCssChars;
    EmailHtmlFiltered m_result;
};

// The raw-text elements of HTML: their content up to the matching end tag is text, not markup.
bool isMailRawTextElement(const QString &tag)
{
    static const QSet<QString> tags {
        "style", "script", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"};
    return tags.contains(tag);
}

bool isMailTagStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isMailTagSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements the markup bound does not count as open: those that hold nothing, those whose content is text, and
// those the parser closes by itself when another of their kind begins (so they never nest in themselves).
bool isMailUncountedElement(const QString &tag)
{
    static const QSet<QString> tags {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
        "param", "source", "track", "wbr", "keygen", "frame", "basefont", "bgsound", "image", "p", "li", "dt", "dd",
        "tr", "td", "th", "tbody", "thead", "tfoot", "colgroup", "caption", "html", "head", "body"};
    return tags.contains(tag) || isMailRawTextElement(tag);
}

bool isMailForeignRoot(const QString &tag)
{
    return tag == u"svg" || tag == u"math";
}

// Where the end tag of a raw-text element begins, or the end of the text when it has none.
qsizetype mailRawTextEnd(const QString &html, const QString &tag, qsizetype from)
{
    if (tag == u"plaintext") {
        return html.size();
    }
    const QString closing = QStringLiteral("</") + tag;
    for (qsizetype at = html.indexOf(closing, from, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(closing, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + closing.size();
        if (after >= html.size() || isMailTagSpace(html.at(after)) || html.at(after) == u'/'
            || html.at(after) == u'>') {
            return at;
        }
    }
    return html.size();
}

// The parser's memory, counted: every block it takes is linked into a list, so that a parse stopped half-way
// leaves nothing behind and a finished tree is freed by walking the list, not the tree (the parser's own free
// recurses once for each level of nesting). The parser does not expect its allocator to fail; a block past the
// budget (or one the system refuses), a cancelled mail or a parse past its time end the parse by jumping back to
// where it began, through the parser's own frames only.
struct alignas(std::max_align_t) MailParseBlock
{
    MailParseBlock *previous;
    MailParseBlock *next;
    std::size_t size;
};

// What the system spends on one block besides its size: our header and the allocator's own.
constexpr std::size_t kMailParseBlockCost = sizeof(MailParseBlock) + 2 * sizeof(void *);

// Why a parse did not finish.
enum class MailParseStop { none, memory, time, cancelled };

qint64 mailParseThreadNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct MailParseMemory
{
    std::size_t budget = 0;
    std::size_t used = 0;
    MailParseBlock blocks {&blocks, &blocks, 0};
    std::jmp_buf *stop = nullptr;
    MailParseStop stopped = MailParseStop::none;
    const std::atomic_bool *cancelled = nullptr;
    qint64 deadlineNs = 0;
    qint64 allocations = 0;

    ~MailParseMemory()
    {
        while (blocks.next != &blocks) {
            release(blocks.next);
        }
    }

    void release(MailParseBlock *block)
    {
        block->previous->next = block->next;
        block->next->previous = block->previous;
        used -= block->size + kMailParseBlockCost;
        std::free(block);
    }

    [[noreturn]] void stopParse(MailParseStop why)
    {
        stopped = why;
        std::longjmp(*stop, 1);
    }
};

void *allocateMailParse(void *userdata, size_t size)
{
    auto *memory = static_cast<MailParseMemory *>(userdata);
    // The parser takes a block for every tag it reads, so this sees the parse going on.
    if (memory->cancelled && memory->cancelled->load(std::memory_order_relaxed)) {
        memory->stopParse(MailParseStop::cancelled);
    }
    if (++memory->allocations % 64 == 0
        && mailParseThreadNs()
            > memory->deadlineNs + kMailParseTimeScale * kMailParseNsPerAllocation * memory->allocations) {
        memory->stopParse(MailParseStop::time);
    }
    const std::size_t cost = size + kMailParseBlockCost;
    auto *block = cost <= memory->budget - memory->used
        ? static_cast<MailParseBlock *>(std::malloc(sizeof(MailParseBlock) + size))
        : nullptr;
    if (!block) {
        memory->stopParse(MailParseStop::memory);
    }
    block->size = size;
    block->next = memory->blocks.next;
    block->previous = &memory->blocks;
    memory->blocks.next->previous = block;
    memory->blocks.next = block;
    memory->used += cost;
    return block + 1;
}

void freeMailParse(void *userdata, void *pointer)
{
    if (pointer) {
        static_cast<MailParseMemory *>(userdata)->release(static_cast<MailParseBlock *>(pointer) - 1);
    }
}

// The parse itself, apart: nothing here has a destructor the jump back could skip. Null when the parse was
// stopped.
GumboOutput *parseMailWithin(const MailHtmlParser &parser, GumboOptions &options, const QByteArray &utf8)
{
    std::jmp_buf stop;
    static_cast<MailParseMemory *>(options.userdata)->stop = &stop;
    if (setjmp(stop) != 0) {
        return nullptr;
    }
    return parser.parse(&options, utf8.constData(), size_t(utf8.size()));
}

// Parses one mail within bounds that keep the parser's time and memory proportional to the mail. A parse that
// runs past them is made again without formatting elements (memory) or from a shorter start of the mail (time),
// and the tree says so. Nothing when the parser cannot be loaded, the mail cannot be parsed within them or
// cancelled is set.
template<typename Use>
auto withParsedMail(const QString &html, const std::atomic_bool *cancelled, Use use)
    -> std::optional<std::invoke_result_t<Use, const ParsedMail &>>
{
    const MailHtmlParser *parser = mailHtmlParser();
    if (!parser) {
        return std::nullopt;
    }
    // A tag with thousands of attributes costs the parser time in their square: the surplus goes first.
    int maxFormatting = kMaxMailOpenFormatting;
    const auto edit = [&html](int formatting) {
        return editEmailMarkup(
            html, {}, {kMaxMailAttributes, kMaxMailOpenElements, formatting, kMaxMailStyleText, kMaxMailParsedBytes})
            .toUtf8();
    };
    QByteArray edited = edit(maxFormatting);
    qsizetype length = std::min(edited.size(), kMaxMailParsedBytes);
    while (length >= std::min(edited.size(), kMinMailParsedBytes)) {
        const QByteArray utf8 = QByteArray::fromRawData(edited.constData(), length);
        MailParseMemory memory;
        memory.budget
            = std::min(kMailParseMaxMemory, kMailParseBaseMemory + kMailParseMemoryPerByte * std::size_t(utf8.size()));
        memory.cancelled = cancelled;
        memory.deadlineNs = mailParseThreadNs()
            + kMailParseTimeScale * (kMailParseBaseNs + kMailParseNsPerByte * qint64(utf8.size()));
        GumboOptions options = *parser->defaultOptions;
        // A broken page would otherwise keep a copy of the open elements for every error.
        options.max_errors = kMaxMailParseErrors;
        options.allocator = allocateMailParse;
        options.deallocator = freeMailParse;
        options.userdata = &memory;
        if (GumboOutput *output = parseMailWithin(*parser, options, utf8)) {
            // The tree's memory goes with memory's blocks, never through the parser's recursive free.
            return use(ParsedMail {output->document, html.size(), maxFormatting == 0,
                length < edited.size() || edited.size() >= kMaxMailParsedBytes});
        }
        switch (memory.stopped) {
        case MailParseStop::cancelled:
            return std::nullopt;
        case MailParseStop::memory:
            qCWarning(
                lcMailHtml, "a mail of %lld bytes took more memory to parse than its bound", qlonglong(utf8.size()));
            if (maxFormatting > 0) {
                maxFormatting = 0;
                edited = edit(maxFormatting);
                length = std::min(length, edited.size());
            } else {
                length /= kMailParseShrink;
            }
            break;
        case MailParseStop::time:
        case MailParseStop::none:
            qCWarning(lcMailHtml, "a mail of %lld bytes took longer to parse than its bound", qlonglong(utf8.size()));
            length /= kMailParseShrink;
            break;
        }
    }
    return std::nullopt;
}

} // namespace

bool isSafeEmailLink(const QString &address)
{
    const QString scheme = mailAddressScheme(mailCompactAddress(address));
    return scheme.isEmpty() || scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel";
}

bool isSafeEmailImage(const QString &address)
{
    const QString compact = mailCompactAddress(address);
    const QString scheme = mailAddressScheme(compact);
    if (scheme == u"http" || scheme == u"https") {
        return true;
    }
    if (scheme != u"data") {
        return false;
    }
    return !emailRasterDataFormat(compact).isEmpty();
}

QString emailRasterDataFormat(const QString &address)
{
    static const QRegularExpression raster(
        QStringLiteral("^data:image/(png|jpe?g|gif|webp|bmp)[;,]"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = raster.match(address);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

std::optional<EmailHtmlFiltered> filterEmailDocument(const QString &html, const EmailHtmlFilterOptions &options)
{
    std::optional<std::optional<EmailHtmlFiltered>> filtered = withParsedMail(
        html, options.cancelled, [&](const ParsedMail &mail) { return MailSerializer(options, true).write(mail); });
    return filtered ? *filtered : std::nullopt;
}

QString filterEmailHtml(const QString &html, const EmailHtmlFilterOptions &options)
{
    // Without the parser nothing of the mail is written: none of it could be checked.
    const std::optional<EmailHtmlFiltered> filtered = filterEmailDocument(html, options);
    return filtered ? filtered->html : QString();
}

QStringList emailStyleBlocks(const QString &html)
{
    const EmailHtmlFilterOptions options;
    const auto found = withParsedMail(html, nullptr, [&](const ParsedMail &mail) {
        const std::optional<EmailHtmlFiltered> walked = MailSerializer(options, false).write(mail);
        return walked ? walked->styleBlocks : QStringList();
    });
    return found ? *found : QStringList();
}

bool emailHtmlParserAvailable()
{
    return mailHtmlParser() != nullptr;
}

void setEmailHtmlParserLibrary(const QByteArray &file)
{
    mailHtmlParserFile() = file;
}

QString editEmailMarkup(const QString &html, const EmailMarkupEdit &edit, const EmailMarkupBounds &bounds)
{
    const QStringView text(html);
    const qsizetype size = html.size();
    QString out;
    out.reserve(size);
    int open = 0;
    int dropped = 0;
    int foreign = 0;
    int formatting = 0;
    QHash<QString, int> formattingOpen;
    QHash<QString, int> formattingDropped;
    qsizetype at = 0;
    while (at < size && (bounds.maxLength < 0 || out.size() < bounds.maxLength)) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), at);
        if (lt < 0) {
            out += text.mid(at);
            break;
        }
        out += text.mid(at, lt - at);
        const QStringView rest = text.mid(lt);
        if (rest.startsWith(u"<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), lt + 4);
            at = close < 0 ? size : close + 3;
            out += text.mid(lt, at - lt);
            continue;
        }
        const QChar second = rest.size() > 1 ? rest.at(1) : QChar();
        if (second == u'!' || second == u'?') {
            const qsizetype close = html.indexOf(QLatin1Char('>'), lt);
            at = close < 0 ? size : close + 1;
            out += text.mid(lt, at - lt);
            continue;
        }
        const bool endTag = second == u'/';
        const qsizetype nameStart = lt + (endTag ? 2 : 1);
        qsizetype pos = nameStart;
        if (pos >= size || !isMailTagStart(html.at(pos))) {
            out += QLatin1Char('<');
            at = lt + 1;
            continue;
        }
        while (pos < size && !isMailTagSpace(html.at(pos)) && html.at(pos) != u'/' && html.at(pos) != u'>') {
            ++pos;
        }
        const QString tag = html.mid(nameStart, pos - nameStart).toLower();
        const qsizetype written = out.size();
        out += text.mid(lt, pos - lt);
        int attributes = 0;
        bool closed = false;
        bool selfClosing = false;
        while (pos < size) {
            const qsizetype gap = pos;
            while (pos < size && (isMailTagSpace(html.at(pos)) || html.at(pos) == u'/')) {
                ++pos;
            }
            out += text.mid(gap, pos - gap);
            if (pos >= size) {
                break;
            }
            if (html.at(pos) == u'>') {
                selfClosing = html.at(pos - 1) == u'/';
                out += QLatin1Char('>');
                ++pos;
                closed = true;
                break;
            }
            // An attribute: its name (which may begin with "="), then an optional value, quoted or not.
            const qsizetype start = pos++;
            while (pos < size && !isMailTagSpace(html.at(pos)) && html.at(pos) != u'/' && html.at(pos) != u'>'
                && html.at(pos) != u'=') {
                ++pos;
            }
            const qsizetype nameEnd = pos;
            qsizetype next = pos;
            while (next < size && isMailTagSpace(html.at(next))) {
                ++next;
            }
            if (next < size && html.at(next) == u'=') {
                ++next;
                while (next < size && isMailTagSpace(html.at(next))) {
                    ++next;
                }
                if (next < size && (html.at(next) == u'"' || html.at(next) == u'\'')) {
                    const qsizetype quote = html.indexOf(html.at(next), next + 1);
                    next = quote < 0 ? size : quote + 1;
                } else {
                    while (next < size && !isMailTagSpace(html.at(next)) && html.at(next) != u'>') {
                        ++next;
                    }
                }
                pos = next;
            }
            if (bounds.maxAttributes < 0 || ++attributes <= bounds.maxAttributes) {
                const QString attribute = html.mid(start, pos - start);
                out += edit && !endTag ? edit(attribute, html.mid(start, nameEnd - start).toLower()) : attribute;
            }
        }
        at = pos;
        if (!closed) {
            continue;
        }
        // Inside SVG and MathML "/>" closes an element; in HTML the parser ignores it.
        if (isMailForeignRoot(tag)) {
            foreign += endTag ? (foreign > 0 ? -1 : 0) : (selfClosing ? 0 : 1);
        }
        const bool counted = !isMailUncountedElement(tag) && !(foreign > 0 && selfClosing);
        if (counted && isMailFormattingElement(tag) && bounds.maxOpenFormatting >= 0) {
            int &openOfTag = formattingOpen[tag];
            int &droppedOfTag = formattingDropped[tag];
            if (endTag && droppedOfTag > 0) {
                // Pairs with a start tag dropped below.
                --droppedOfTag;
                out.truncate(written);
                continue;
            }
            // A new link or nobr closes the open one of its kind: it takes its place.
            const bool replaces = (tag == u"a" || tag == u"nobr") && openOfTag > 0;
            if (!endTag && !replaces && formatting >= bounds.maxOpenFormatting) {
                ++droppedOfTag;
                out.truncate(written);
                continue;
            }
            if (endTag && openOfTag > 0) {
                --openOfTag;
                --formatting;
            } else if (!endTag && !replaces) {
                ++openOfTag;
                ++formatting;
            }
        }
        if (counted) {
            if (endTag && dropped > 0) {
                --dropped;
                out.truncate(written);
            } else if (endTag) {
                open -= open > 0 ? 1 : 0;
            } else if (bounds.maxOpenElements >= 0 && open >= bounds.maxOpenElements) {
                ++dropped;
                out.truncate(written);
            } else {
                ++open;
            }
        }
        if (!endTag && isMailRawTextElement(tag)) {
            const qsizetype end = mailRawTextEnd(html, tag, at);
            const qsizetype kept
                = tag == u"style" && bounds.maxStyleText >= 0 ? std::min(end - at, bounds.maxStyleText) : end - at;
            const QString content = html.mid(at, kept);
            out += edit && tag == u"style" ? edit(content, QString()) : content;
            at = end;
        }
    }
    return out;
}

bool isSafeEmailStyle(const QString &css)
{
    return emailStyleDeclarationsAllDrawOnly(css);
}

} // namespace tervanis
