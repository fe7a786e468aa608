#include "features/email/email_html_filter.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <gumbo.h>

#include <dlfcn.h>

#include <optional>
#include <vector>

namespace tervanis {

namespace {

Q_LOGGING_CATEGORY(lcMailHtml, "tervanis.email.html", QtWarningMsg)

// The HTML parser's library is opened on the first mail filtered, not at process start: the first window shows
// no mail, and every library linked to the program is mapped and relocated before it. Only these entry points
// are used; their types come from the parser's own header.
struct MailHtmlParser
{
    decltype(&gumbo_parse_with_options) parse = nullptr;
    decltype(&gumbo_destroy_output) destroy = nullptr;
    decltype(&gumbo_normalized_tagname) normalizedTagName = nullptr;
    decltype(&gumbo_tag_from_original_text) tagFromOriginalText = nullptr;
    const GumboOptions *defaultOptions = nullptr;
};

// The file the linker would name (the library's ABI has kept this version since its first release).
constexpr char kMailHtmlParserFile[] = "libgumbo.so.1";

std::optional<MailHtmlParser> openMailHtmlParser()
{
    // Kept for the life of the process; local, so its names do not join the program's global scope.
    void *library = dlopen(kMailHtmlParserFile, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char *reason = dlerror();
        qCWarning(lcMailHtml, "the HTML parser cannot be loaded: %s", reason ? reason : kMailHtmlParserFile);
        return std::nullopt;
    }
    MailHtmlParser parser;
    parser.parse = reinterpret_cast<decltype(parser.parse)>(dlsym(library, "gumbo_parse_with_options"));
    parser.destroy = reinterpret_cast<decltype(parser.destroy)>(dlsym(library, "gumbo_destroy_output"));
    parser.normalizedTagName
        = reinterpret_cast<decltype(parser.normalizedTagName)>(dlsym(library, "gumbo_normalized_tagname"));
    parser.tagFromOriginalText
        = reinterpret_cast<decltype(parser.tagFromOriginalText)>(dlsym(library, "gumbo_tag_from_original_text"));
    parser.defaultOptions = static_cast<const GumboOptions *>(dlsym(library, "kGumboDefaultOptions"));
    if (!parser.parse || !parser.destroy || !parser.normalizedTagName || !parser.tagFromOriginalText
        || !parser.defaultOptions) {
        qCWarning(lcMailHtml, "%s lacks an entry point the mail filter uses", kMailHtmlParserFile);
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

// Undoes CSS escapes (a backslash and up to six hex digits, or a backslash and a character) and comments, so
// a hidden "javascript:" or "expression(" shows.
QString mailPlainCss(const QString &css)
{
    static const QRegularExpression comments(QStringLiteral("/\\*.*?(\\*/|$)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression escape(QStringLiteral("\\\\([0-9a-fA-F]{1,6})\\s?|\\\\(.)"),
        QRegularExpression::DotMatchesEverythingOption);
    QString text = QString(css).remove(comments);
    QString out;
    qsizetype last = 0;
    auto it = escape.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        if (match.capturedLength(1) > 0) {
            const uint code = match.captured(1).toUInt(nullptr, 16);
            out += code > 0 && code <= 0x10FFFF ? QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1)
                                                : QString(QChar::ReplacementCharacter);
        } else {
            out += match.captured(2);
        }
    }
    out += text.mid(last);
    return out;
}

// Style text that runs nothing and loads nothing but images: no scripts, bindings or expressions, no
// imports, and every url() an allowed image.
bool isSafeMailStyle(const QString &css)
{
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x00-\\x1f]"));
    static const QRegularExpression url(QStringLiteral("url\\s*\\(\\s*(['\"]?)(.*?)\\1\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QString plain = mailPlainCss(css);
    const QString compact = QString(plain).remove(blanks).toLower();
    for (const char *banned : {"expression(", "javascript:", "vbscript:", "livescript:", "behavior:",
             "behaviour:", "-moz-binding", "@import", "</"}) {
        if (compact.contains(QLatin1String(banned))) {
            return false;
        }
    }
    auto it = url.globalMatch(plain);
    qsizetype urls = 0;
    while (it.hasNext()) {
        ++urls;
        if (!isSafeEmailImage(it.next().captured(2).trimmed())) {
            return false;
        }
    }
    // An url( the pattern could not close (a quote left open) is refused rather than guessed at.
    return urls == compact.count(QLatin1String("url("));
}

bool isMailLinkAttribute(const QString &name)
{
    return name == u"href" || name == u"cite";
}

bool isMailImageAttribute(const QString &name)
{
    return name == u"src" || name == u"background";
}

EmailHtmlAttributes keptMailAttributesOf(const GumboElement &element, const QString &tag)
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
        const QString value = QString::fromUtf8(attribute->value);
        if (isMailLinkAttribute(name) && !isSafeEmailLink(value)) {
            continue;
        }
        if (isMailImageAttribute(name) && (!isSafeEmailImage(value) || (name == u"src" && tag != u"img"))) {
            continue;
        }
        if (name == u"style" && !isSafeMailStyle(value)) {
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

QString mailEscapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case 0:
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One step of the walk: a node whose children are written next, and the closing tag owed after them.
struct FilterFrame
{
    const GumboNode *node;
    unsigned next = 0;
    QString closing;
};

class MailSerializer
{
public:
    explicit MailSerializer(const EmailHtmlFilterOptions &options) : m_options(options) { }

    // Written with an explicit stack: a mail nested thousands of levels deep must not exhaust the call stack.
    QString write(const GumboNode *root)
    {
        std::vector<FilterFrame> stack;
        stack.push_back({root, 0, QString()});
        while (!stack.empty()) {
            FilterFrame &frame = stack.back();
            const GumboVector &children = childrenOf(frame.node);
            if (frame.next >= children.length) {
                m_out += frame.closing;
                stack.pop_back();
                continue;
            }
            const auto *child = static_cast<const GumboNode *>(children.data[frame.next++]);
            if (std::optional<FilterFrame> opened = open(child)) {
                stack.push_back(*opened);
            }
        }
        return m_out;
    }

private:
    static const GumboVector &childrenOf(const GumboNode *node)
    {
        return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    }

    // Writes what comes before a node's children; returns the frame for them, or nothing when the node is done.
    std::optional<FilterFrame> open(const GumboNode *node)
    {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            m_out += mailEscapedText(QString::fromUtf8(node->v.text.text));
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
        if (tag == u"style" && m_options.keepStyleBlocks) {
            writeStyleBlock(element);
            return std::nullopt;
        }
        if (droppedMailElements().contains(tag)) {
            return std::nullopt;
        }
        if (!keptMailElements().contains(tag)) {
            return FilterFrame {node, 0, QString()}; // html, body, form, unknown tags: their content only
        }
        EmailHtmlAttributes attributes = keptMailAttributesOf(element, tag);
        if (m_options.hook && !m_options.hook(tag, attributes)) {
            return std::nullopt;
        }
        m_out += QLatin1Char('<') + tag;
        for (const auto &attribute : std::as_const(attributes)) {
            m_out += QLatin1Char(' ') + attribute.first + QStringLiteral("=\"") + mailEscapedText(attribute.second)
                + QLatin1Char('"');
        }
        m_out += QLatin1Char('>');
        if (voidMailElements().contains(tag)) {
            return std::nullopt;
        }
        return FilterFrame {node, 0, QStringLiteral("</") + tag + QLatin1Char('>')};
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
        if (isSafeMailStyle(css)) {
            m_out += QStringLiteral("<style>") + css + QStringLiteral("</style>");
        }
    }

    const EmailHtmlFilterOptions &m_options;
    QString m_out;
};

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
    static const QRegularExpression raster(QStringLiteral("^data:image/(png|jpe?g|gif|webp|bmp)[;,]"),
        QRegularExpression::CaseInsensitiveOption);
    return raster.match(compact).hasMatch();
}

QString filterEmailHtml(const QString &html, const EmailHtmlFilterOptions &options)
{
    // Without the parser nothing of the mail is written: none of it could be checked.
    const MailHtmlParser *parser = mailHtmlParser();
    if (!parser) {
        return {};
    }
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output = parser->parse(parser->defaultOptions, utf8.constData(), size_t(utf8.size()));
    if (!output) {
        return {};
    }
    QString out = MailSerializer(options).write(output->document);
    parser->destroy(parser->defaultOptions, output);
    return out;
}

} // namespace tervanis
