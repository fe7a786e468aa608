#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervanis {

// One rule of a received mail's style blocks: its declarations (property in lower case, in the order first
// declared) and its selectors (lower case).
struct EmailCssRule
{
    QList<QPair<QString, QString>> decls;
    QStringList selectors;
};

using EmailCssDecls = QList<QPair<QString, QString>>;

// Drops fixed line heights, heights and maximum widths and turns widths of 480 px and more into 100%, so a
// received layout fits the reading pane. Only sizes are rewritten (style attributes, the width and height
// attributes and style blocks), never text, addresses or other attributes.
QString sanitizeEmailHtml(const QString &html);

// The rules of the style blocks, with only the declarations that draw (see email_css.h), the sizing properties
// dropped and wide widths made 100%. The blocks are those of the parsed document: text that only looks like one
// (in a comment, attribute or text field) is none.
QList<EmailCssRule> parseEmailCss(const QString &html);

// The declarations of the rules whose first matching selector names the element by tag, class or tag.class;
// a later rule wins. Nothing when none applies.
std::optional<EmailCssDecls> stylesForElement(
    const QList<EmailCssRule> &rules, const QString &tag, const QSet<QString> &classes);

// stylesForElement for many elements: the selectors are read once.
class EmailCssMatcher
{
public:
    explicit EmailCssMatcher(const QList<EmailCssRule> &rules);
    std::optional<EmailCssDecls> stylesFor(const QString &tag, const QSet<QString> &classes) const;

private:
    struct Selector
    {
        enum class Kind { never, tag, className, tagAndClass };
        Kind kind = Kind::never;
        QString tag;
        QString className;
    };
    struct Rule
    {
        EmailCssDecls decls;
        QList<Selector> selectors;
    };
    QList<Rule> m_rules;
    // The rules (by index, in order) with a selector naming a tag, and a class.
    QHash<QString, QList<int>> m_byTag;
    QHash<QString, QList<int>> m_byClass;
};

} // namespace tervanis
