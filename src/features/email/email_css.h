#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tervanis {

// One token of CSS as the CSS syntax reads it, in one pass: escapes undone, comments gone.
struct EmailCssToken
{
    enum class Type : quint8 {
        ident,
        function,
        atKeyword,
        hash,
        string,
        badString,
        url,
        badUrl,
        delim,
        number,
        percentage,
        dimension,
        whitespace,
        cdo,
        cdc,
        colon,
        semicolon,
        comma,
        openSquare,
        closeSquare,
        openParen,
        closeParen,
        openCurly,
        closeCurly
    };
    // The name of an ident, function, at-keyword or hash; the value of a string or url; a number as written (also
    // of a percentage, and of a dimension followed by its unit); whitespace as written.
    QString text;
    // Where the unit of a dimension begins in text.
    qint32 unitAt = 0;
    // The character of a delim, or the quote a string was written with.
    QChar character;
    // A hash whose name could be an identifier ("#main", not "#333").
    bool idHash = false;
    Type type = Type::delim;

    QStringView number() const { return QStringView(text).left(type == Type::dimension ? unitAt : text.size()); }
    QStringView unit() const { return type == Type::dimension ? QStringView(text).mid(unitAt) : QStringView(); }
};

} // namespace tervanis

Q_DECLARE_TYPEINFO(tervanis::EmailCssToken, Q_RELOCATABLE_TYPE);

namespace tervanis {

QList<EmailCssToken> tokenizeEmailCss(QStringView css);

// Caps on a mail's CSS: characters read of one style attribute or style block (past them the text is taken to
// end), declarations kept in one style attribute or rule (repeats of one declaration count once), and characters
// of style rules kept for one mail (whole rules; the rest is dropped).
constexpr qsizetype kMaxEmailCssRead = 512 * 1024;
constexpr int kMaxEmailCssDeclarations = 256;
constexpr qsizetype kMaxEmailCssChars = 64 * 1024;

// A declaration the allow-list keeps: its property in lower case and its value written again from its tokens,
// trimmed, with any "!important".
struct EmailCssDeclaration
{
    QString property;
    QString value;
};

// A style rule kept from a style sheet, for the reader.
struct EmailCssStyleRule
{
    // The selectors as written again from their tokens, trimmed.
    QString selectors;
    QList<EmailCssDeclaration> declarations;
    // The first rule inside an @media block.
    bool firstInMedia = false;
};

// The declarations of a style attribute that draw only, written again from their tokens (with the blanks and
// semicolons around them as written); empty when none is kept.
QString cleanEmailStyleDeclarations(QStringView declarations);
// Whether every declaration of a style attribute draws only (so cleaning it drops none).
bool emailStyleDeclarationsAllDrawOnly(QStringView declarations);
// A style sheet written again with only the rules and declarations that draw only: style rules and @media blocks
// of them; every other at-rule (@import, @font-face, @namespace, @charset, @supports...) dropped whole. At most
// budget characters are written, in whole rules; budget is reduced by what was written.
QString cleanEmailStyleSheet(QStringView css, qsizetype &budget);
// The style rules of a style sheet with the declarations that draw only (rules left with none are dropped), those
// of @media blocks among them; every other at-rule is dropped. At most budget characters of selectors and
// declarations are read, in whole rules; budget is reduced by what was read.
QList<EmailCssStyleRule> readEmailCssStyleRules(QStringView css, qsizetype &budget);

} // namespace tervanis
