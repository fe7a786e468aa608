#include "features/email/email_html_prep.h"

#include "features/email/email_css.h"
#include "features/email/email_html_filter.h"

#include <QRegularExpression>

#include <algorithm>

namespace tervanis {

namespace {

constexpr int kWideWidth = 480;
// Far more than a designed mail uses; a mail with more would cost every element a pass over all of them.
constexpr int kMaxEmailCssSelectors = 4000;
// Distinct properties one element takes from the style blocks, and rules (the latest) naming its tag or one
// of its classes.
constexpr int kMaxEmailElementDecls = 64;
constexpr int kMaxEmailElementRules = 64;

const QStringList &droppedProperties()
{
    static const QStringList properties {QStringLiteral("line-height"), QStringLiteral("height"),
        QStringLiteral("max-width"), QStringLiteral("display"), QStringLiteral("grid-template-columns"),
        QStringLiteral("gap")};
    return properties;
}

void setDecl(EmailCssDecls &decls, const QString &property, const QString &value, qsizetype limit = -1)
{
    for (auto &decl : decls) {
        if (decl.first == property) {
            decl.second = value;
            return;
        }
    }
    if (limit < 0 || decls.size() < limit) {
        decls.append({property, value});
    }
}

// The four sizing rules, over one sizing attribute as written or one style block.
QString fitEmailSizing(const QString &markup)
{
    if (!markup.contains(QLatin1String("height"), Qt::CaseInsensitive)
        && !markup.contains(QLatin1String("width"), Qt::CaseInsensitive)) {
        return markup;
    }
    constexpr auto options = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression lineHeight(QStringLiteral("line-height\\s*:\\s*[^;\"'}]+;?"), options);
    static const QRegularExpression height(QStringLiteral("(?<![a-z-])height\\s*:\\s*[^;\"'}]+;?"), options);
    static const QRegularExpression maxWidth(QStringLiteral("max-width\\s*:\\s*[^;\"'}]+;?"), options);
    static const QRegularExpression width(
        QStringLiteral("width\\s*([:=])\\s*\"?\\s*(\\d{3,})\\s*(?:px)?\\s*(\"?)"), options);
    QString out = markup;
    out.remove(lineHeight);
    out.remove(height);
    out.remove(maxWidth);
    QString result;
    qsizetype last = 0;
    auto it = width.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += out.mid(last, match.capturedStart() - last);
        bool ok = false;
        const qlonglong number = match.captured(2).toLongLong(&ok);
        // Digits too many to read are wider than any pane.
        if (ok && number < kWideWidth) {
            result += match.captured(0);
        } else if (match.captured(1) == u":") {
            result += QStringLiteral("width:100%") + match.captured(3);
        } else {
            result += QStringLiteral("width=\"100%\"");
        }
        last = match.capturedEnd();
    }
    result += out.mid(last);
    return result;
}

} // namespace

QString sanitizeEmailHtml(const QString &html)
{
    // Only sizes: style attributes, the width and height attributes and style blocks. The same words in the
    // mail's text, its addresses (an image sized by its query) and its other attributes stay as written.
    return editEmailMarkup(html, [](const QString &markup, const QString &attribute) {
        return attribute.isEmpty() || attribute == u"style" || attribute == u"width" || attribute == u"height"
            ? fitEmailSizing(markup)
            : markup;
    });
}

QList<EmailCssRule> parseEmailCss(const QString &html)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    QList<EmailCssRule> rules;
    qsizetype selectors = 0;
    qsizetype budget = kMaxEmailCssChars;
    for (const QString &css : emailStyleBlocks(html)) {
        // Read as the CSS syntax reads it, with only the declarations that draw; other at-rules are dropped.
        for (const EmailCssStyleRule &read : readEmailCssStyleRules(css, budget)) {
            // The reader has always lost the first rule of an @media block to the block's condition, and applied
            // the others whatever the condition.
            if (read.firstInMedia) {
                continue;
            }
            EmailCssRule rule;
            for (const QString &selector : read.selectors.split(QLatin1Char(','))) {
                const QString trimmed = selector.trimmed().toLower();
                if (!trimmed.isEmpty()) {
                    rule.selectors.append(trimmed);
                }
            }
            for (const EmailCssDeclaration &declaration : read.declarations) {
                QString value = declaration.value;
                if (droppedProperties().contains(declaration.property)) {
                    continue;
                }
                if (declaration.property == u"width") {
                    const QRegularExpressionMatch number = digits.match(value);
                    bool ok = false;
                    const qlonglong pixels = number.hasMatch() ? number.captured(1).toLongLong(&ok) : 0;
                    if (!ok && number.hasMatch()) {
                        value = QStringLiteral("100%");
                    } else if (pixels >= kWideWidth) {
                        value = QStringLiteral("100%");
                    }
                }
                setDecl(rule.decls, declaration.property, value);
            }
            if (!rule.decls.isEmpty()) {
                selectors += std::max<qsizetype>(1, rule.selectors.size());
                if (selectors > kMaxEmailCssSelectors) {
                    return rules;
                }
                rules.append(rule);
            }
        }
    }
    return rules;
}

EmailCssMatcher::EmailCssMatcher(const QList<EmailCssRule> &rules)
{
    m_rules.reserve(rules.size());
    const auto index = [](QList<int> &list, int rule) {
        if (list.isEmpty() || list.constLast() != rule) {
            list.append(rule);
        }
    };
    for (const EmailCssRule &rule : rules) {
        const int number = int(m_rules.size());
        Rule read {rule.decls, {}};
        for (const QString &text : rule.selectors) {
            Selector selector;
            // Pseudo-classes, descendant and child selectors never match.
            if (std::any_of(
                    text.cbegin(), text.cend(), [](QChar c) { return c.isSpace() || c == u':' || c == u'>'; })) {
                selector.kind = Selector::Kind::never;
            } else if (text.startsWith(QLatin1Char('.'))) {
                selector = {Selector::Kind::className, {}, text.mid(1)};
                index(m_byClass[selector.className], number);
            } else if (const qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0) {
                // tag.class: further classes are not looked at.
                const qsizetype end = text.indexOf(QLatin1Char('.'), dot + 1);
                selector
                    = {Selector::Kind::tagAndClass, text.left(dot), text.mid(dot + 1, end < 0 ? -1 : end - dot - 1)};
                index(m_byClass[selector.className], number);
            } else {
                // A tag name; universal, id and attribute selectors equal no tag name.
                selector = {Selector::Kind::tag, text, {}};
                index(m_byTag[selector.tag], number);
            }
            read.selectors.append(selector);
        }
        m_rules.append(read);
    }
}

std::optional<EmailCssDecls> EmailCssMatcher::stylesFor(const QString &tag, const QSet<QString> &classes) const
{
    const auto matches = [&](const Selector &selector) {
        switch (selector.kind) {
        case Selector::Kind::never:
            return false;
        case Selector::Kind::tag:
            return selector.tag == tag;
        case Selector::Kind::className:
            return classes.contains(selector.className);
        case Selector::Kind::tagAndClass:
            return selector.tag == tag && classes.contains(selector.className);
        }
        return false;
    };
    // Only the rules that name the element's tag or a class of it can match; of each list the latest count.
    QList<int> candidates;
    const auto gather = [&](const QList<int> &list) {
        candidates.append(list.mid(std::max<qsizetype>(0, list.size() - kMaxEmailElementRules)));
    };
    gather(m_byTag.value(tag));
    for (const QString &className : classes) {
        gather(m_byClass.value(className));
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    candidates.removeIf([&](int rule) {
        const QList<Selector> &selectors = m_rules.at(rule).selectors;
        return std::none_of(selectors.cbegin(), selectors.cend(), matches);
    });
    EmailCssDecls out;
    for (const int rule : std::as_const(candidates)) {
        for (const auto &decl : m_rules.at(rule).decls) {
            setDecl(out, decl.first, decl.second, kMaxEmailElementDecls);
        }
    }
    return out.isEmpty() ? std::nullopt : std::optional<EmailCssDecls>(out);
}

std::optional<EmailCssDecls> stylesForElement(
    const QList<EmailCssRule> &rules, const QString &tag, const QSet<QString> &classes)
{
    return EmailCssMatcher(rules).stylesFor(tag, classes);
}

} // namespace tervanis
