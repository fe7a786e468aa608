/*
 * Reduces the CSS of a mail, a style attribute or a whole sheet, to what only draws. Text becomes
 * tokens in EmailCssTokenizer, CssSheet matches their blocks, cssRules and cssDeclarations cut
 * them into items as index ranges, and cssPreludePlain and cssValueDrawsOnly judge these ranges
 * against allow lists. What passes is written again from the tokens, not copied from the source,
 * so escapes and quotes come out in one form. The functions after the unnamed namespace are the
 * entry points; the two that take whole sheets count their output against a budget owned by the
 * caller.
 */
#include "features/email/email_css.h"

#include "features/email/email_html_filter.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tervanis {

namespace {

using CssToken = EmailCssToken;
using CssType = EmailCssToken::Type;

// Nesting of @media blocks kept; deeper ones are dropped.
constexpr int kMaxEmailCssMediaNesting = 4;

// The text is the decoded value without its marks: no quotes, "#", "@" or "(", which cssWriteToken
// puts back. The character is the quote of a string or the character of a delim. Dimensions are
// not built here, as numeric() must also set unitAt.
CssToken cssToken(CssType type, const QString &text = {}, QChar character = {}, bool idHash = false)
{
    CssToken token;
    token.type = type;
    token.text = text;
    token.character = character;
    token.idHash = idHash;
    return token;
}

constexpr char16_t kCssEnd = 0; // past the end; a NUL in the text is read as U+FFFD, so never seen as this

bool cssIsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool cssIsHexDigit(char16_t c)
{
    return cssIsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool cssIsLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// CSS compares names without regard to ASCII case only.
QString cssAsciiLower(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        // QString::toLower() would also turn the Kelvin sign U+212A into "k", which CSS holds to
        // be another name.
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return out;
}

// Carriage returns and form feeds need no test, as the tokenizer's constructor has turned them
// into newlines.
bool cssIsWhitespace(char16_t c)
{
    return c == u'\n' || c == u'\t' || c == u' ';
}

// Works on UTF-16 units: both halves of a surrogate pair are above 0x80, so a character outside
// the basic plane stays whole within a name.
bool cssIsNameStart(char16_t c)
{
    return cssIsLetter(c) || c >= 0x80 || c == u'_';
}

bool cssIsNameChar(char16_t c)
{
    return cssIsNameStart(c) || cssIsDigit(c) || c == u'-';
}

// Zero counts as well, so a peek() past the end also answers true; url() tests for the end before
// it asks.
bool cssIsNonPrintable(char16_t c)
{
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// The tokenizer of the CSS syntax (its "consume a token" and helpers), over text whose newlines and NULs were
// made plain first.
class EmailCssTokenizer
{
public:
    explicit EmailCssTokenizer(QStringView css)
    {
        // Past what is read, the text is taken to have ended (open blocks, strings and comments end there), after
        // the last declaration or rule that ends before it.
        if (css.size() > kMaxEmailCssRead) {
            css = css.left(kMaxEmailCssRead);
            const qsizetype last = std::max(css.lastIndexOf(u';'), css.lastIndexOf(u'}'));
            // Cut text "a{b:c;d:e" has its last ";" at 5, so "a{b:c;" is read and the half "d:e"
            // is not. With no ";" or "}" to go back to, the text stays cut at the limit.
            css = last > 0 ? css.left(last + 1) : css;
        }
        // Each character read gives at most one here, so this is enough for the whole text.
        m_text.reserve(css.size());
        for (qsizetype i = 0; i < css.size(); ++i) {
            const char16_t c = css.at(i).unicode();
            if (c == u'\r') {
                m_text += QLatin1Char('\n');
                // A "\r\n" pair counts as one newline.
                if (i + 1 < css.size() && css.at(i + 1) == u'\n') {
                    ++i;
                }
            } else if (c == u'\f') {
                m_text += QLatin1Char('\n');
            } else if (c == 0) {
                m_text += QChar(QChar::ReplacementCharacter);
            } else {
                m_text += QChar(c);
            }
        }
    }

    // Runs once over the text. Comments are skipped before the test for the end, so that next()
    // has a character to read even when the text closes with a comment. Each call of next()
    // consumes at least one character, which ends the loop.
    QList<CssToken> tokens()
    {
        QList<CssToken> out;
        // About one token in four characters in ordinary CSS; growing the list is most of the cost.
        out.reserve(m_text.size() / 4 + 16);
        while (true) {
            consumeComments();
            if (m_at >= m_text.size()) {
                return out;
            }
            out.append(next());
        }
    }

private:
    // Reading past the end gives kCssEnd instead of failing, so the lookaheads below need no
    // bounds checks of their own.
    char16_t at(qsizetype i) const { return i < m_text.size() ? m_text.at(i).unicode() : kCssEnd; }
    char16_t peek(qsizetype ahead = 0) const { return at(m_at + ahead); }

    // A backslash that is the last character counts as valid too, since kCssEnd is no newline;
    // consumeEscaped then gives U+FFFD for it.
    bool validEscape(qsizetype i) const { return at(i) == u'\\' && at(i + 1) != u'\n'; }

    // True for "a", "-a", "--" and an escape; false for "-1" and a lone "-". Looks ahead only and
    // consumes nothing.
    bool startsIdent(qsizetype i) const
    {
        const char16_t c = at(i);
        if (c == u'-') {
            return cssIsNameStart(at(i + 1)) || at(i + 1) == u'-' || validEscape(i + 1);
        }
        return cssIsNameStart(c) || validEscape(i);
    }

    // True for "5", ".5", "-5" and "+.5"; false for "+", "." and "-.", which become delims or the
    // start of a name.
    bool startsNumber(qsizetype i) const
    {
        const char16_t c = at(i);
        if (c == u'+' || c == u'-') {
            return cssIsDigit(at(i + 1)) || (at(i + 1) == u'.' && cssIsDigit(at(i + 2)));
        }
        if (c == u'.') {
            return cssIsDigit(at(i + 1));
        }
        return cssIsDigit(c);
    }

    void consumeComments()
    {
        while (peek() == u'/' && peek(1) == u'*') {
            const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_at + 2);
            m_at = end < 0 ? m_text.size() : end + 2;
        }
    }

    // After the backslash of a valid escape.
    void consumeEscaped(QString &out)
    {
        const char16_t c = peek();
        if (c == kCssEnd && m_at >= m_text.size()) {
            out += QChar(QChar::ReplacementCharacter);
            return;
        }
        if (!cssIsHexDigit(c)) {
            // Takes one UTF-16 unit. The second half of a surrogate pair follows in the caller's
            // next run, as units from 0x80 on are plain in names, strings and urls.
            out += m_text.at(m_at++);
            return;
        }
        char32_t code = 0;
        for (int digits = 0; digits < 6 && cssIsHexDigit(peek()); ++digits) {
            const char16_t digit = peek();
            // Setting bit 0x20 makes the letter lower case: for "\3C" the code goes from 3 to 3 *
            // 16 + 12 = 60, which is "<".
            code = code * 16 + (cssIsDigit(digit) ? digit - u'0' : (digit | 0x20) - u'a' + 10);
            ++m_at;
        }
        // One blank after the digits belongs to the escape: "\3c b" reads as "<b", while "\3cb" is
        // the single character U+03CB.
        if (cssIsWhitespace(peek())) {
            ++m_at;
        }
        // Zero, surrogates and values past the Unicode range become U+FFFD, so an escape cannot
        // bring a NUL into a token either.
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            code = QChar::ReplacementCharacter;
        }
        out += QString::fromUcs4(&code, 1);
    }

    // The characters from m_at on for which plain holds, appended to out at once.
    template<typename Plain>
    void consumeRun(QString &out, Plain plain)
    {
        // The caller's test must be false for a backslash, or escapes would be copied as they
        // stand instead of being decoded.
        const qsizetype start = m_at;
        while (m_at < m_text.size() && plain(m_text.at(m_at).unicode())) {
            ++m_at;
        }
        out += QStringView(m_text).mid(start, m_at - start);
    }

    // Gives the name with its escapes decoded, so later comparisons see "\75rl" as "url". Consumes
    // nothing and returns an empty name when neither a name character nor an escape is next.
    QString consumeName()
    {
        QString name;
        while (true) {
            const char16_t c = peek();
            if (m_at < m_text.size() && cssIsNameChar(c)) {
                consumeRun(name, cssIsNameChar);
            } else if (validEscape(m_at)) {
                ++m_at;
                consumeEscaped(name);
            } else {
                return name;
            }
        }
    }

    // Returns the number as written, not its value, so that "1.50" is written back unchanged.
    QString consumeNumber()
    {
        const qsizetype start = m_at;
        if (peek() == u'+' || peek() == u'-') {
            ++m_at;
        }
        while (cssIsDigit(peek())) {
            ++m_at;
        }
        // A dot belongs to the number only with a digit behind it: "1.a" leaves ".a" unread.
        if (peek() == u'.' && cssIsDigit(peek(1))) {
            m_at += 2;
            while (cssIsDigit(peek())) {
                ++m_at;
            }
        }
        // An "e" is an exponent only when digits follow, with or without a sign: "1e3" is a
        // number, but "1em" stops after "1" and leaves "em" as the unit. The step of 2 below
        // passes the "e" and the sign or first digit.
        if ((peek() == u'e' || peek() == u'E')
            && (cssIsDigit(peek(1)) || ((peek(1) == u'+' || peek(1) == u'-') && cssIsDigit(peek(2))))) {
            m_at += 2;
            while (cssIsDigit(peek())) {
                ++m_at;
            }
        }
        return m_text.mid(start, m_at - start);
    }

    // The caller must have made sure that a number starts here. A dimension keeps number and unit
    // in one text, with unitAt as the border: "12px" has unitAt 2.
    CssToken numeric()
    {
        CssToken token;
        token.text = consumeNumber();
        if (startsIdent(m_at)) {
            token.type = CssType::dimension;
            token.unitAt = qint32(token.text.size());
            token.text += consumeName();
        } else if (peek() == u'%') {
            ++m_at;
            token.type = CssType::percentage;
        } else {
            token.type = CssType::number;
        }
        return token;
    }

    // What is left of a bad url, up to its ")" (escaped ones do not end it).
    void consumeBadUrlRemnants()
    {
        while (m_at < m_text.size()) {
            if (peek() == u')') {
                ++m_at;
                return;
            }
            if (validEscape(m_at)) {
                ++m_at;
                QString ignored;
                // Decoded only to be stepped over, so that the bracket of an escaped "\)" is not
                // taken for the end.
                consumeEscaped(ignored);
            } else {
                ++m_at;
            }
        }
    }

    // Reads an unquoted address after "url(" has been consumed. The end of the text closes the url
    // like a ")", whereas a blank inside the address, a quote, a "(" or a control character makes
    // the whole url bad.
    CssToken url()
    {
        CssToken token = cssToken(CssType::url);
        while (cssIsWhitespace(peek())) {
            ++m_at;
        }
        while (true) {
            if (m_at >= m_text.size()) {
                return token;
            }
            const char16_t c = peek();
            if (c == u')') {
                ++m_at;
                return token;
            }
            if (cssIsWhitespace(c)) {
                while (cssIsWhitespace(peek())) {
                    ++m_at;
                }
                if (m_at >= m_text.size() || peek() == u')') {
                    // At the end of the text there is no ")" to step over.
                    m_at += m_at < m_text.size() ? 1 : 0;
                    return token;
                }
                // Something follows the blanks, as in "url(a b)", so the address was not finished
                // by them.
                consumeBadUrlRemnants();
                return cssToken(CssType::badUrl);
            }
            if (c == u'"' || c == u'\'' || c == u'(' || cssIsNonPrintable(c)) {
                consumeBadUrlRemnants();
                return cssToken(CssType::badUrl);
            }
            if (c == u'\\') {
                if (!validEscape(m_at)) {
                    consumeBadUrlRemnants();
                    return cssToken(CssType::badUrl);
                }
                ++m_at;
                consumeEscaped(token.text);
                continue;
            }
            // The run stops at exactly the characters handled above, so it takes at least one
            // character here and the loop moves on.
            consumeRun(token.text, [](char16_t c) {
                return c != u')' && !cssIsWhitespace(c) && c != u'"' && c != u'\'' && c != u'(' && c != u'\\'
                    && !cssIsNonPrintable(c);
            });
        }
    }

    CssToken identLike()
    {
        const QString name = consumeName();
        // The name is compared after decoding and in lower case, so "URL(" and "\75rl(" are read
        // as addresses too.
        if (name.size() == 3 && peek() == u'(' && cssAsciiLower(name) == u"url") {
            ++m_at;
            // Leaves at most one blank before the quote, which next() then reads as an ordinary
            // whitespace token inside the function.
            while (cssIsWhitespace(peek()) && cssIsWhitespace(peek(1))) {
                ++m_at;
            }
            const char16_t c = cssIsWhitespace(peek()) ? peek(1) : peek();
            if (c == u'"' || c == u'\'') {
                // A quoted address gives a function token, a blank if there is one, a string and a
                // ")"; cssQuotedUrlAllowed judges these. Only an unquoted address becomes a url
                // token.
                return cssToken(CssType::function, name);
            }
            return url();
        }
        if (peek() == u'(') {
            ++m_at;
            return cssToken(CssType::function, name);
        }
        return cssToken(CssType::ident, name);
    }

    // Starts behind the opening quote. The end of the text closes the string as a quote would, and
    // what was read so far counts.
    CssToken string(QChar quote)
    {
        CssToken token = cssToken(CssType::string, QString(), quote);
        while (m_at < m_text.size()) {
            const char16_t c = peek();
            if (c == quote.unicode()) {
                ++m_at;
                return token;
            }
            if (c == u'\n') {
                // Not consumed: the string ends where its line does, and is no string.
                return cssToken(CssType::badString, QString(), quote);
            }
            if (c == u'\\') {
                ++m_at;
                if (m_at >= m_text.size()) {
                    return token;
                }
                // A backslash before a newline continues the string on the next line and adds
                // nothing to it.
                if (peek() == u'\n') {
                    ++m_at;
                } else {
                    consumeEscaped(token.text);
                }
                continue;
            }
            consumeRun(token.text, [quote](char16_t c) { return c != quote.unicode() && c != u'\n' && c != u'\\'; });
        }
        return token;
    }

    CssToken simple(CssType type)
    {
        ++m_at;
        return cssToken(type);
    }

    CssToken delim() { return cssToken(CssType::delim, QString(), m_text.at(m_at++)); }

    // Needs a character at m_at and no comment there, which tokens() sees to.
    CssToken next()
    {
        const char16_t c = peek();
        if (cssIsWhitespace(c)) {
            const qsizetype start = m_at;
            while (cssIsWhitespace(peek())) {
                ++m_at;
            }
            // The blanks are kept as they were, so that what is written back keeps its line breaks
            // and indents.
            return cssToken(CssType::whitespace, m_text.mid(start, m_at - start));
        }
        switch (c) {
        case u'"':
        case u'\'':
            ++m_at;
            return string(QChar(c));
        case u'#':
            if (cssIsNameChar(peek(1)) || validEscape(m_at + 1)) {
                ++m_at;
                // Has to be asked before consumeName() moves on. "#main" is an id, while "#0af" is
                // not, and the flag later lets cssWriteName leave that leading digit unescaped.
                const bool id = startsIdent(m_at);
                return cssToken(CssType::hash, consumeName(), QChar(), id);
            }
            return delim();
        case u'(':
            return simple(CssType::openParen);
        case u')':
            return simple(CssType::closeParen);
        case u'[':
            return simple(CssType::openSquare);
        case u']':
            return simple(CssType::closeSquare);
        case u'{':
            return simple(CssType::openCurly);
        case u'}':
            return simple(CssType::closeCurly);
        case u',':
            return simple(CssType::comma);
        case u':':
            return simple(CssType::colon);
        case u';':
            return simple(CssType::semicolon);
        case u'+':
        case u'.':
            return startsNumber(m_at) ? numeric() : delim();
        case u'-':
            if (startsNumber(m_at)) {
                return numeric();
            }
            // Must come before startsIdent(), which accepts "--" and would turn "-->" into a name
            // followed by ">".
            if (peek(1) == u'-' && peek(2) == u'>') {
                m_at += 3;
                return cssToken(CssType::cdc);
            }
            return startsIdent(m_at) ? identLike() : delim();
        case u'<':
            if (peek(1) == u'!' && peek(2) == u'-' && peek(3) == u'-') {
                m_at += 4;
                return cssToken(CssType::cdo);
            }
            return delim();
        case u'@':
            if (startsIdent(m_at + 1)) {
                ++m_at;
                return cssToken(CssType::atKeyword, consumeName());
            }
            return delim();
        case u'\\':
            // A backslash in front of a newline is no escape and becomes a delim, which both
            // checks below refuse.
            return validEscape(m_at) ? identLike() : delim();
        default:
            break;
        }
        if (cssIsDigit(c)) {
            return numeric();
        }
        if (cssIsNameStart(c)) {
            return identLike();
        }
        // All other characters, such as "*", ">", "!" and "/", are tokens of their own.
        return delim();
    }

    QString m_text;
    qsizetype m_at = 0;
};

// Writing tokens back: names and strings escaped where they must be, and "<" never written as itself, so the
// result cannot end the style element it is written in.
void cssWriteHexEscape(QString &out, char16_t c)
{
    // The blank ends the escape. Without it "<b" would come out as "\3cb" and be read back as
    // another character; with it the text is "\3c b".
    out += QLatin1Char('\\') + QString::number(c, 16) + QLatin1Char(' ');
}

// With identifier set, the name must read back as one that can start a token, so a leading digit
// is escaped. It is unset for hashes that are no id and for the rest of a unit whose first letter
// is already escaped.
void cssWriteName(QString &out, QStringView name, bool identifier)
{
    // A "-" alone would be read back as a delim.
    if (identifier && name == u"-") {
        out += QLatin1String("\\-");
        return;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // "1a" is written "\31 a" and "-1" as "-\31 ", as both would otherwise start a number. A
        // newline needs the hex form too, since a backslash before a real newline is no escape.
        if ((c >= 0x01 && c <= 0x1F) || c == 0x7F || c == u'<'
            || (identifier && cssIsDigit(c) && (i == 0 || (i == 1 && name.at(0) == u'-')))) {
            cssWriteHexEscape(out, c);
        } else if (cssIsNameChar(c)) {
            out += QChar(c);
        } else {
            out += QLatin1Char('\\') + QChar(c);
        }
    }
}

// Control characters are written as hex because a raw newline would end the string as a bad one.
// "</b>" comes out as "\3c /b>".
void cssWriteString(QString &out, const QString &text, QChar quote)
{
    const QChar q = quote.isNull() ? QLatin1Char('"') : quote;
    out += q;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (ch == q || c == u'\\') {
            out += QLatin1Char('\\') + ch;
        } else if ((c >= 0x01 && c <= 0x1F) || c == 0x7F || c == u'<') {
            cssWriteHexEscape(out, c);
        } else {
            out += ch;
        }
    }
    out += q;
}

// The address goes out unquoted, so blanks, quotes and brackets have to be escaped, or the url
// would end early or turn bad.
void cssWriteUrl(QString &out, const QString &address)
{
    out += QLatin1String("url(");
    for (const QChar ch : address) {
        const char16_t c = ch.unicode();
        if (cssIsWhitespace(c) || cssIsNonPrintable(c) || c == u'<') {
            cssWriteHexEscape(out, c);
        } else if (c == u'"' || c == u'\'' || c == u'(' || c == u')' || c == u'\\') {
            out += QLatin1Char('\\') + ch;
        } else {
            out += ch;
        }
    }
    out += QLatin1Char(')');
}

bool cssIsDelim(const CssToken &token, char16_t c)
{
    return token.type == CssType::delim && token.character == c;
}

// Whether two tokens written side by side would be read as others: the pairs the CSS syntax lists.
bool cssNeedsSeparator(const CssToken &first, const CssToken &second)
{
    const CssType b = second.type;
    const bool word = b == CssType::ident || b == CssType::function || b == CssType::url || b == CssType::badUrl;
    const bool numeric = b == CssType::number || b == CssType::percentage || b == CssType::dimension;
    const bool minus = cssIsDelim(second, u'-');
    switch (first.type) {
    case CssType::ident:
        // An ident in front of "(" would become a function, and in front of a name or digit a
        // longer ident.
        return word || minus || numeric || b == CssType::cdc || b == CssType::openParen;
    case CssType::atKeyword:
    case CssType::hash:
    case CssType::dimension:
        return word || minus || numeric || b == CssType::cdc;
    case CssType::number:
        // Number 10 beside ident "px" would be read as the dimension 10px, and beside "%" as a
        // percentage.
        return word || numeric || cssIsDelim(second, u'%');
    case CssType::delim:
        if (cssIsDelim(first, u'#') || cssIsDelim(first, u'-')) {
            return word || minus || numeric;
        }
        if (cssIsDelim(first, u'@')) {
            return word || minus;
        }
        // A "." or "+" would be drawn into the number after it.
        if (cssIsDelim(first, u'.') || cssIsDelim(first, u'+')) {
            return numeric;
        }
        // These two would open a comment and swallow what follows.
        return cssIsDelim(first, u'/') && cssIsDelim(second, u'*');
    default:
        return false;
    }
}

void cssWriteToken(QString &out, const CssToken &token)
{
    switch (token.type) {
    case CssType::ident:
        cssWriteName(out, token.text, true);
        return;
    case CssType::function:
        cssWriteName(out, token.text, true);
        out += QLatin1Char('(');
        return;
    case CssType::atKeyword:
        out += QLatin1Char('@');
        cssWriteName(out, token.text, true);
        return;
    case CssType::hash:
        out += QLatin1Char('#');
        cssWriteName(out, token.text, token.idHash);
        return;
    case CssType::string:
        cssWriteString(out, token.text, token.character);
        return;
    case CssType::url:
        cssWriteUrl(out, token.text);
        return;
    case CssType::delim:
        // Goes out unescaped, which relies on cssValueDrawsOnly and cssPreludePlain having refused
        // a "<" or a backslash before anything is written.
        out += token.character;
        return;
    case CssType::number:
    case CssType::whitespace:
        out += token.text;
        return;
    case CssType::percentage:
        out += token.text + QLatin1Char('%');
        return;
    case CssType::dimension: {
        out += token.number();
        // A unit such as "e3" would be read back as the number's exponent.
        const QStringView unit = token.unit();
        // The source "1\65 3" is the number 1 with the unit "e3". Written plainly it would be 1e3,
        // a number without unit; with the "e" escaped again it comes out as "1\65 3".
        const bool exponentLike = !unit.isEmpty() && (unit.at(0) == u'e' || unit.at(0) == u'E')
            && (cssIsDigit(unit.size() > 1 ? unit.at(1).unicode() : 0)
                || ((unit.size() > 2 && (unit.at(1) == u'+' || unit.at(1) == u'-'))
                    && cssIsDigit(unit.at(2).unicode())));
        if (exponentLike) {
            cssWriteHexEscape(out, unit.at(0).unicode());
            cssWriteName(out, unit.mid(1), false);
        } else {
            cssWriteName(out, unit, true);
        }
        return;
    }
    case CssType::colon:
        out += QLatin1Char(':');
        return;
    case CssType::semicolon:
        out += QLatin1Char(';');
        return;
    case CssType::comma:
        out += QLatin1Char(',');
        return;
    case CssType::openSquare:
        out += QLatin1Char('[');
        return;
    case CssType::closeSquare:
        out += QLatin1Char(']');
        return;
    case CssType::openParen:
        out += QLatin1Char('(');
        return;
    case CssType::closeParen:
        out += QLatin1Char(')');
        return;
    case CssType::openCurly:
        out += QLatin1Char('{');
        return;
    case CssType::closeCurly:
        out += QLatin1Char('}');
        return;
    case CssType::badString:
    case CssType::badUrl:
    case CssType::cdo:
    case CssType::cdc:
        // Never kept: whatever holds one is dropped.
        return;
    }
}

bool cssOpensBlock(CssType type)
{
    return type == CssType::function || type == CssType::openParen || type == CssType::openSquare
        || type == CssType::openCurly;
}

// The default also covers functions, whose token includes the "(".
CssType cssCloserOf(CssType type)
{
    switch (type) {
    case CssType::openSquare:
        return CssType::closeSquare;
    case CssType::openCurly:
        return CssType::closeCurly;
    default:
        return CssType::closeParen;
    }
}

// Tokens with their blocks matched: for each token that opens a block (a function, "(", "[" or "{"), the index of
// the token that closes it, or the token count when the text ends first (which closes it). A closer that does not
// match the innermost open block is an ordinary token, as the CSS syntax reads it.
class CssSheet
{
public:
    // Matches all blocks in one pass with a stack of the open ones. Entries start at the token
    // count, which stays for blocks that are never closed and for tokens that open nothing.
    explicit CssSheet(QStringView css) : m_tokens(EmailCssTokenizer(css).tokens())
    {
        const qsizetype count = m_tokens.size();
        m_match.assign(size_t(count), count);
        std::vector<qsizetype> open;
        for (qsizetype i = 0; i < count; ++i) {
            const CssType type = m_tokens.at(i).type;
            if (cssOpensBlock(type)) {
                open.push_back(i);
            } else if (!open.empty() && type == cssCloserOf(m_tokens.at(open.back()).type)) {
                m_match[size_t(open.back())] = i;
                open.pop_back();
            }
        }
    }

    qsizetype size() const { return m_tokens.size(); }
    const CssToken &at(qsizetype i) const { return m_tokens.at(i); }
    // Where the block opened at i ends (its closer, or the end), within end.
    qsizetype closerOf(qsizetype i, qsizetype end) const { return std::min(m_match[size_t(i)], end); }
    // The token after the component value that begins at i.
    qsizetype after(qsizetype i, qsizetype end) const
    {
        // A whole block counts as one value, so callers never stop at a separator inside brackets.
        // The result is greater than i as long as i is below end, which keeps their loops moving.
        return cssOpensBlock(m_tokens.at(i).type) ? std::min(closerOf(i, end) + 1, end) : i + 1;
    }

    // Tokens [begin, end) written back; blocks the text left open are closed.
    void write(QString &out, qsizetype begin, qsizetype end) const
    {
        // Collects the closers of blocks that end at or past the range, in the order of opening;
        // they go out in reverse, so the innermost closes first. "rgb(1,2" is written as
        // "rgb(1,2)".
        std::vector<CssType> closers;
        for (qsizetype i = begin; i < end; ++i) {
            const CssToken &token = m_tokens.at(i);
            if (i > begin && cssNeedsSeparator(m_tokens.at(i - 1), token)) {
                // An empty comment parts the two without adding a token, so reading the result
                // gives the same tokens again.
                out += QLatin1String("/**/");
            }
            cssWriteToken(out, token);
            if (cssOpensBlock(token.type) && m_match[size_t(i)] >= end) {
                closers.push_back(cssCloserOf(token.type));
            }
        }
        for (auto closer = closers.crbegin(); closer != closers.crend(); ++closer) {
            cssWriteToken(out, cssToken(*closer));
        }
    }
    QString written(qsizetype begin, qsizetype end) const
    {
        QString out;
        write(out, begin, end);
        return out;
    }

private:
    QList<CssToken> m_tokens;
    std::vector<qsizetype> m_match;
};

// Properties that only draw: colours, fonts and text, the box and its borders, backgrounds, lists and tables.
// Vendor prefixes are looked through ("-webkit-border-radius" is "border-radius", "-moz-binding" is "binding").
const QSet<QString> &cssDrawingProperties()
{
    // An allow list: a name not in it, such as "position", "z-index" or "transform", drops its
    // declaration. Entries must be in lower case and without prefix, as cssPlainName gives them;
    // "osx-font-smoothing" is what it leaves of "-moz-osx-font-smoothing".
    static const QSet<QString> properties {"color", "opacity", "visibility", "display", "background",
        "background-color", "background-image", "background-position", "background-position-x", "background-position-y",
        "background-repeat", "background-size", "background-clip", "background-origin", "background-attachment",
        "border", "border-width", "border-style", "border-color", "border-top", "border-right", "border-bottom",
        "border-left", "border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
        "border-top-style", "border-right-style", "border-bottom-style", "border-left-style", "border-top-color",
        "border-right-color", "border-bottom-color", "border-left-color", "border-radius", "border-top-left-radius",
        "border-top-right-radius", "border-bottom-left-radius", "border-bottom-right-radius", "border-collapse",
        "border-spacing", "outline", "outline-color", "outline-style", "outline-width", "outline-offset", "margin",
        "margin-top", "margin-right", "margin-bottom", "margin-left", "padding", "padding-top", "padding-right",
        "padding-bottom", "padding-left", "width", "min-width", "max-width", "height", "min-height", "max-height",
        "box-sizing", "box-shadow", "font", "font-family", "font-size", "font-weight", "font-style", "font-variant",
        "font-stretch", "font-smoothing", "osx-font-smoothing", "line-height", "letter-spacing", "word-spacing",
        "white-space", "word-break", "word-wrap", "overflow-wrap", "hyphens", "text-align", "text-decoration",
        "text-decoration-line", "text-decoration-color", "text-decoration-style", "text-transform", "text-indent",
        "text-shadow", "text-overflow", "text-size-adjust", "vertical-align", "direction", "list-style",
        "list-style-type", "list-style-position", "list-style-image", "table-layout", "caption-side", "empty-cells",
        "float", "clear", "overflow", "overflow-x", "overflow-y", "object-fit", "interpolation-mode", "content",
        "quotes", "flex", "flex-direction", "flex-wrap", "flex-flow", "flex-grow", "flex-shrink", "flex-basis",
        "justify-content", "align-items", "align-content", "align-self", "order", "gap", "row-gap", "column-gap",
        "grid-template-columns"};
    return properties;
}

// Functions that compute a length or a colour, or draw a gradient of colours; url() is checked on its own. Any
// other (image-set(), image(), cross-fade(), element(), paint(), src(), var(), attr(), expression(), unknown ones)
// drops its declaration.
const QSet<QString> &cssDrawingFunctions()
{
    // Compared after cssPlainName, so "-webkit-linear-gradient" passes as well.
    static const QSet<QString> functions {"calc", "min", "max", "clamp", "rgb", "rgba", "hsl", "hsla",
        "linear-gradient", "radial-gradient", "repeating-linear-gradient", "repeating-radial-gradient",
        "conic-gradient", "repeating-conic-gradient"};
    return functions;
}

// A name in lower case without its vendor prefix.
QString cssPlainName(const QString &name)
{
    QString lower = cssAsciiLower(name);
    for (const QLatin1String prefix :
        {QLatin1String("-webkit-"), QLatin1String("-moz-"), QLatin1String("-ms-"), QLatin1String("-o-")}) {
        if (lower.startsWith(prefix)) {
            // Takes off one prefix only; a second one stays in the name, which is then in neither
            // list.
            return lower.mid(prefix.size());
        }
    }
    return lower;
}

bool cssIsWhitespaceAt(const CssSheet &sheet, qsizetype i)
{
    return sheet.at(i).type == CssType::whitespace;
}

// A url() written with a quoted address: only blanks around one string, whose address passes.
bool cssQuotedUrlAllowed(const CssSheet &sheet, qsizetype open, qsizetype end)
{
    const qsizetype close = sheet.closerOf(open, end);
    qsizetype i = open + 1;
    while (i < close && cssIsWhitespaceAt(sheet, i)) {
        ++i;
    }
    // Reaching the closer here means an empty url(), which fails like any value that is not a
    // string.
    if (i >= close || sheet.at(i).type != CssType::string || !isSafeEmailImage(sheet.at(i).text)) {
        return false;
    }
    ++i;
    while (i < close && cssIsWhitespaceAt(sheet, i)) {
        ++i;
    }
    // Another value after the string, as in url("a" b), leaves i short of the closer and fails.
    return i == close;
}

// Whether a declaration's value draws only: every token is a plain value (words, numbers, colours, strings,
// brackets), every function is one that draws, and every address is an image the mail may load.
bool cssValueDrawsOnly(const CssSheet &sheet, qsizetype begin, qsizetype end)
{
    // Walks the tokens flat, so the arguments of a function are judged like the rest and a nested
    // function must be in the list too.
    for (qsizetype i = begin; i < end; ++i) {
        const CssToken &token = sheet.at(i);
        switch (token.type) {
        case CssType::whitespace:
        case CssType::ident:
        case CssType::number:
        case CssType::percentage:
        case CssType::dimension:
        case CssType::hash:
        case CssType::string:
        case CssType::comma:
        case CssType::openParen:
        case CssType::closeParen:
        case CssType::openSquare:
        case CssType::closeSquare:
            break;
        // Lets through signs such as the "!" of "!important" and the "/" between font size and
        // line height.
        case CssType::delim:
            if (token.character == u'<' || token.character == u'\\') {
                return false;
            }
            break;
        case CssType::url:
            if (!isSafeEmailImage(token.text)) {
                return false;
            }
            break;
        case CssType::function: {
            const QString name = cssPlainName(token.text);
            if (name == u"url") {
                if (!cssQuotedUrlAllowed(sheet, i, end)) {
                    return false;
                }
                // The address has been judged, so the walk goes on behind the closer. For an
                // unclosed url this is end, which finishes the loop.
                i = sheet.closerOf(i, end);
            } else if (!cssDrawingFunctions().contains(name)) {
                return false;
            }
            break;
        }
        case CssType::atKeyword:
        case CssType::badString:
        case CssType::badUrl:
        case CssType::cdo:
        case CssType::cdc:
        // Colons, semicolons and curly brackets have no place in a plain value: "color: a:b" is
        // dropped as a whole.
        case CssType::colon:
        case CssType::semicolon:
        case CssType::openCurly:
        case CssType::closeCurly:
            return false;
        }
    }
    return true;
}

// Whether a rule's prelude (its selectors, or an @media condition) is plain: no address, string that ends its
// line, block or "<".
bool cssPreludePlain(const CssSheet &sheet, qsizetype begin, qsizetype end, bool media)
{
    bool any = false;
    for (qsizetype i = begin; i < end; ++i) {
        const CssToken &token = sheet.at(i);
        switch (token.type) {
        case CssType::whitespace:
            break;
        case CssType::ident:
        case CssType::number:
        case CssType::percentage:
        case CssType::dimension:
        case CssType::colon:
        case CssType::comma:
        case CssType::openParen:
        case CssType::closeParen:
            any = true;
            break;
        case CssType::hash:
        case CssType::string:
        case CssType::openSquare:
        case CssType::closeSquare:
            if (media) {
                return false;
            }
            any = true;
            break;
        case CssType::function:
            // Pseudo-classes such as :not() and :nth-child() in selectors; nothing in a media condition.
            if (media || cssPlainName(token.text) == u"url") {
                return false;
            }
            any = true;
            break;
        case CssType::delim:
            if (token.character == u'<' || token.character == u'\\') {
                return false;
            }
            any = true;
            break;
        case CssType::url:
        case CssType::badUrl:
        case CssType::badString:
        case CssType::atKeyword:
        case CssType::cdo:
        case CssType::cdc:
        case CssType::semicolon:
        case CssType::openCurly:
        case CssType::closeCurly:
            return false;
        }
    }
    // A style rule needs at least one token other than blanks as its selector, whereas "@media {"
    // may have no condition.
    return any || media;
}

// One item of a list of declarations: its tokens [begin, end), with the blanks before it and the semicolon that
// ends it; and, for a declaration, where its name and value are (value trimmed).
struct CssDeclarationItem
{
    qsizetype begin = 0;
    qsizetype end = 0;
    // True when the item holds nothing but whitespace and perhaps its semicolon.
    bool blank = true;
    // Judged on the declaration alone, whereas kept also takes account of repeats and the cap.
    bool drawsOnly = false;
    bool kept = false;
    // In lower case but with its vendor prefix. Stays empty for at-rules and for items that are
    // not a name followed by a colon.
    QString property;
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
};

// The items of a list of declarations (a style attribute, or the block of a rule) in [begin, end), each judged:
// kept when it is a declaration that draws only, not repeated later as it stands, and within the cap.
std::vector<CssDeclarationItem> cssDeclarations(const CssSheet &sheet, qsizetype begin, qsizetype end)
{
    // The items cover the range without gaps, each beginning where the one before ended, so any of
    // them can be left out without touching the others.
    std::vector<CssDeclarationItem> items;
    qsizetype i = begin;
    while (i < end) {
        CssDeclarationItem item;
        item.begin = i;
        while (i < end && cssIsWhitespaceAt(sheet, i)) {
            ++i;
        }
        const qsizetype first = i;
        const bool atRule = i < end && sheet.at(i).type == CssType::atKeyword;
        // Up to the semicolon outside any block; an at-rule also ends with its block.
        while (i < end && sheet.at(i).type != CssType::semicolon) {
            const bool curly = sheet.at(i).type == CssType::openCurly;
            // Steps over blocks as a whole: in "a:f(1;2);b:c" only the second ";" ends an item.
            i = sheet.after(i, end);
            // In "@x {} color:red" the at-rule stops at its "}" and the declaration after it is
            // read by itself. For anything else a block does not end the item, which runs on to
            // the next semicolon.
            if (atRule && curly) {
                break;
            }
        }
        qsizetype last = i;
        if (i < end && sheet.at(i).type == CssType::semicolon) {
            ++i;
        }
        item.end = i;
        while (last > first && cssIsWhitespaceAt(sheet, last - 1)) {
            --last;
        }
        item.blank = first == last;
        // An item that starts otherwise, as "*color:red" does, keeps its defaults and so is not
        // kept.
        if (!item.blank && !atRule && sheet.at(first).type == CssType::ident) {
            qsizetype colon = first + 1;
            while (colon < last && cssIsWhitespaceAt(sheet, colon)) {
                ++colon;
            }
            if (colon < last && sheet.at(colon).type == CssType::colon) {
                item.property = cssAsciiLower(sheet.at(first).text);
                item.valueBegin = colon + 1;
                while (item.valueBegin < last && cssIsWhitespaceAt(sheet, item.valueBegin)) {
                    ++item.valueBegin;
                }
                item.valueEnd = last;
                const QString plain = cssPlainName(item.property);
                // Names starting with "mso-" pass without being listed, but their values are
                // checked like the others.
                const bool drawing = cssDrawingProperties().contains(plain) || item.property.startsWith(u"mso-");
                item.drawsOnly = drawing && item.valueBegin < item.valueEnd
                    && cssValueDrawsOnly(sheet, item.valueBegin, item.valueEnd);
            }
        }
        items.push_back(item);
    }
    // A declaration repeated as it stands counts once, where it last appears (the last one is the one that wins).
    QSet<QString> seen;
    int kept = 0;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (item->drawsOnly) {
            // The key holds the written value, so spellings that differ only in escapes count as
            // the same. "color:red;margin:0;color:red" keeps the margin and the second colour,
            // while "color:red;color:blue" keeps both, the first as a fallback.
            const QString key = item->property + QLatin1Char(':') + sheet.written(item->valueBegin, item->valueEnd);
            item->kept = !seen.contains(key);
            seen.insert(key);
        }
    }
    for (CssDeclarationItem &item : items) {
        // Counted from the front after repeats are gone, so the earliest declarations stay and
        // those past the cap fall away.
        if (item.kept && ++kept > kMaxEmailCssDeclarations) {
            item.kept = false;
        }
    }
    return items;
}

// The kept declarations of a list written back, with the blanks and semicolons around them; blank items after a
// kept one (the blanks after the last semicolon) stay too. Empty when no declaration is kept.
QString cssWrittenDeclarations(const CssSheet &sheet, const std::vector<CssDeclarationItem> &items)
{
    QString out;
    bool any = false;
    for (const CssDeclarationItem &item : items) {
        // Each item brings its own semicolon. One without a semicolon can only be the last of the
        // list, so the joined text needs no separators.
        if (item.kept || (item.blank && any)) {
            sheet.write(out, item.begin, item.end);
            any = true;
        }
    }
    return out;
}

// One item of a list of rules: a style rule or an at-rule, with its prelude and block (none: blockOpen < 0).
struct CssRuleItem
{
    // Includes the blanks and HTML comment marks since the previous rule, so writing from here
    // keeps the layout.
    qsizetype begin = 0;
    // For an at-rule this is the token after the keyword, so the keyword is at preludeBegin - 1;
    // cssIsMedia relies on that.
    qsizetype preludeBegin = 0;
    qsizetype preludeEnd = 0;
    qsizetype blockOpen = -1;
    // The index of the closing "}", or the end of the range when the block is left open.
    qsizetype blockEnd = 0;
    bool atRule = false;
};

// The rules of [begin, end); trailing is set to where the blanks after the last one begin.
std::vector<CssRuleItem> cssRules(const CssSheet &sheet, qsizetype begin, qsizetype end, qsizetype &trailing)
{
    std::vector<CssRuleItem> rules;
    qsizetype i = begin;
    qsizetype itemBegin = begin;
    while (i < end) {
        const CssType type = sheet.at(i).type;
        // Blanks and the old HTML comment marks between rules are not rules.
        if (type == CssType::whitespace || type == CssType::cdo || type == CssType::cdc) {
            ++i;
            continue;
        }
        CssRuleItem rule;
        rule.begin = itemBegin;
        rule.atRule = type == CssType::atKeyword;
        rule.preludeBegin = rule.atRule ? i + 1 : i;
        qsizetype at = rule.preludeBegin;
        while (at < end) {
            const CssType here = sheet.at(at).type;
            // Must be tested before after(), which would step over the block. A "{" inside
            // brackets is not seen here, as after() has passed it with them.
            if (here == CssType::openCurly) {
                rule.blockOpen = at;
                rule.blockEnd = sheet.closerOf(at, end);
                break;
            }
            // Only at-rules such as "@import" end at a semicolon. In a style rule it becomes part
            // of the prelude, which cssPreludePlain then refuses, as it does a stray "}" before
            // the selector.
            if (rule.atRule && here == CssType::semicolon) {
                break;
            }
            at = sheet.after(at, end);
        }
        rule.preludeEnd = std::min(at, end);
        // Goes on behind the "}" or the semicolon; the minimum keeps a rule cut off by the end of
        // the text within the range.
        i = rule.blockOpen >= 0 ? std::min(rule.blockEnd + 1, end) : std::min(at + 1, end);
        itemBegin = i;
        // A style rule the text ends before its block is none.
        if (rule.atRule || rule.blockOpen >= 0) {
            rules.push_back(rule);
        }
    }
    trailing = itemBegin;
    return rules;
}

bool cssIsMedia(const CssSheet &sheet, const CssRuleItem &rule)
{
    return rule.atRule && rule.blockOpen >= 0 && cssAsciiLower(sheet.at(rule.preludeBegin - 1).text) == u"media";
}

// The rules of [begin, end) written back with what draws only; at most budget characters, in whole rules.
void cssWriteSheet(QString &out, const CssSheet &sheet, qsizetype begin, qsizetype end, qsizetype &budget, int nesting)
{
    // Shared by the sheet and, through recursion, the blocks of @media. At-rules other than a
    // plain @media are dropped whole, and so is a style rule whose selectors fail or that keeps no
    // declaration.
    qsizetype trailing = end;
    for (const CssRuleItem &rule : cssRules(sheet, begin, end, trailing)) {
        QString written;
        if (!rule.atRule) {
            if (!cssPreludePlain(sheet, rule.preludeBegin, rule.preludeEnd, false)) {
                continue;
            }
            const QString declarations
                = cssWrittenDeclarations(sheet, cssDeclarations(sheet, rule.blockOpen + 1, rule.blockEnd));
            if (declarations.isEmpty()) {
                continue;
            }
            sheet.write(written, rule.begin, rule.preludeEnd);
            written += QLatin1Char('{') + declarations + QLatin1Char('}');
        } else if (cssIsMedia(sheet, rule) && nesting < kMaxEmailCssMediaNesting
            && cssPreludePlain(sheet, rule.preludeBegin, rule.preludeEnd, true)) {
            sheet.write(written, rule.begin, rule.preludeEnd);
            written += QLatin1Char('{');
            // Sets aside the "{" part already written and one character for the "}". With a budget
            // of 100 and "@media print{" of 13 characters, 86 are left for the rules inside.
            qsizetype inner = budget - written.size() - 1;
            // Collected apart from out, so that an @media block in which nothing is kept leaves no
            // empty shell.
            QString rules;
            cssWriteSheet(rules, sheet, rule.blockOpen + 1, rule.blockEnd, inner, nesting + 1);
            // Strictly less, as the "}" still has to fit: 13 + 86 = 99 passes, and the bracket
            // makes it 100.
            if (!rules.isEmpty() && written.size() + rules.size() < budget) {
                out += written + rules + QLatin1Char('}');
                budget -= written.size() + rules.size() + 1;
            }
            // The block used up its share, so the sheet ends here too, after the rules that did
            // fit have been written and closed.
            if (inner <= 0) {
                budget = 0;
                return;
            }
            continue;
        } else {
            continue;
        }
        // A rule that does not fit ends the sheet instead of being skipped, so no later, shorter
        // rule appears behind a gap.
        if (written.size() > budget) {
            budget = 0;
            return;
        }
        budget -= written.size();
        out += written;
    }
    // The blanks after the last rule, as written.
    for (qsizetype i = trailing; i < end && !out.isEmpty() && budget > 0; ++i) {
        if (cssIsWhitespaceAt(sheet, i)) {
            // Blanks are the one thing that may be cut to fit. They are left out when nothing was
            // written before them, and comment marks among them are passed over.
            out += sheet.at(i).text.left(budget);
            budget -= std::min(budget, sheet.at(i).text.size());
        }
    }
}

// Goes through the same checks as cssWriteSheet but gives the kept rules as data, in source order
// and in one flat list for all nesting levels.
void cssReadRules(QList<EmailCssStyleRule> &out, const CssSheet &sheet, qsizetype begin, qsizetype end,
    qsizetype &budget, int nesting)
{
    // Goes by position: the first item of an @media block uses the mark up, even when that item is
    // dropped or is itself an @media.
    bool first = nesting > 0;
    qsizetype trailing = end;
    for (const CssRuleItem &rule : cssRules(sheet, begin, end, trailing)) {
        const bool firstInMedia = first;
        first = false;
        if (!rule.atRule) {
            if (!cssPreludePlain(sheet, rule.preludeBegin, rule.preludeEnd, false)) {
                continue;
            }
            EmailCssStyleRule read;
            read.firstInMedia = firstInMedia;
            read.selectors = sheet.written(rule.preludeBegin, rule.preludeEnd).trimmed();
            qsizetype size = read.selectors.size();
            for (const CssDeclarationItem &item : cssDeclarations(sheet, rule.blockOpen + 1, rule.blockEnd)) {
                if (item.kept) {
                    read.declarations.append({item.property, sheet.written(item.valueBegin, item.valueEnd)});
                    // Two characters are added for each declaration: "p" with "color" and "red"
                    // costs 1 + 5 + 3 + 2 = 11.
                    size += item.property.size() + read.declarations.constLast().value.size() + 2;
                }
            }
            if (read.declarations.isEmpty()) {
                continue;
            }
            // Setting the budget to zero also stops the calls further out, which test it when the
            // recursion returns.
            if (size > budget) {
                budget = 0;
                return;
            }
            budget -= size;
            out.append(read);
        } else if (cssIsMedia(sheet, rule) && nesting < kMaxEmailCssMediaNesting
            && cssPreludePlain(sheet, rule.preludeBegin, rule.preludeEnd, true)) {
            // The inner call draws on the same budget directly, with nothing charged for the
            // condition or the brackets. The condition is only checked; it is not handed on with
            // the rules.
            cssReadRules(out, sheet, rule.blockOpen + 1, rule.blockEnd, budget, nesting + 1);
            if (budget <= 0) {
                return;
            }
        }
    }
}

} // namespace

// Gives the tokens unjudged and without matching blocks. Comments are gone, and text over the read
// limit is cut as in the constructor.
QList<EmailCssToken> tokenizeEmailCss(QStringView css)
{
    return EmailCssTokenizer(css).tokens();
}

// Takes the text of a style attribute, that is, declarations without curly brackets around them.
// The result is empty when none is kept.
QString cleanEmailStyleDeclarations(QStringView declarations)
{
    const CssSheet sheet(declarations);
    return cssWrittenDeclarations(sheet, cssDeclarations(sheet, 0, sheet.size()));
}

// Looks at drawsOnly, not kept, so a repeated declaration or one past the cap does not make it
// false. An empty text is true.
bool emailStyleDeclarationsAllDrawOnly(QStringView declarations)
{
    const CssSheet sheet(declarations);
    const std::vector<CssDeclarationItem> items = cssDeclarations(sheet, 0, sheet.size());
    return std::all_of(items.cbegin(), items.cend(), [](const auto &item) { return item.blank || item.drawsOnly; });
}

// On return the budget is reduced by the characters written, or zero once a rule did not fit, so
// one budget can be passed through several sheets in turn. With nothing left, the text is not even
// tokenized.
QString cleanEmailStyleSheet(QStringView css, qsizetype &budget)
{
    if (budget <= 0) {
        return {};
    }
    const CssSheet sheet(css);
    QString out;
    cssWriteSheet(out, sheet, 0, sheet.size(), budget, 0);
    return out;
}

// Uses its budget as cleanEmailStyleSheet does, but counts selectors, names and values instead of
// the written text, so the same sheet can cost a different amount in each.
QList<EmailCssStyleRule> readEmailCssStyleRules(QStringView css, qsizetype &budget)
{
    if (budget <= 0) {
        return {};
    }
    const CssSheet sheet(css);
    QList<EmailCssStyleRule> out;
    cssReadRules(out, sheet, 0, sheet.size(), budget, 0);
    return out;
}

} // namespace tervanis
