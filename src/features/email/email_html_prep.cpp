#include "features/email/email_html_prep.h"

#include <QRegularExpression>

namespace tervanis {

namespace {

constexpr int kWideWidth = 480;

const QStringList &droppedProperties()
{
    static const QStringList properties {QStringLiteral("line-height"), QStringLiteral("height"),
        QStringLiteral("max-width"), QStringLiteral("display"), QStringLiteral("grid-template-columns"),
        QStringLiteral("gap")};
    return properties;
}

void setDecl(EmailCssDecls &decls, const QString &property, const QString &value)
{
    for (auto &decl : decls) {
        if (decl.first == property) {
            decl.second = value;
            return;
        }
    }
    decls.append({property, value});
}

} // namespace

QString sanitizeEmailHtml(const QString &html)
{
    constexpr auto options = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression lineHeight(QStringLiteral("line-height\\s*:\\s*[^;\"'}]+;?"), options);
    static const QRegularExpression height(QStringLiteral("(?<![a-z-])height\\s*:\\s*[^;\"'}]+;?"), options);
    static const QRegularExpression maxWidth(QStringLiteral("max-width\\s*:\\s*[^;\"'}]+;?"), options);
    static const QRegularExpression width(
        QStringLiteral("width\\s*([:=])\\s*\"?\\s*(\\d{3,})\\s*(?:px)?\\s*(\"?)"), options);
    QString out = html;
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

QList<EmailCssRule> parseEmailCss(const QString &html)
{
    static const QRegularExpression styleBlock(QStringLiteral("<style[^>]*>(.*?)</style>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression comment(
        QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    QList<EmailCssRule> rules;
    auto blocks = styleBlock.globalMatch(html);
    while (blocks.hasNext()) {
        QString css = blocks.next().captured(1);
        css.remove(comment);
        for (const QString &piece : css.split(QLatin1Char('}'))) {
            const qsizetype brace = piece.indexOf(QLatin1Char('{'));
            if (brace < 0) {
                continue;
            }
            const QString selectorText = piece.left(brace).trimmed();
            const QString body = piece.mid(brace + 1).trimmed();
            if (selectorText.isEmpty() || body.isEmpty()) {
                continue;
            }
            EmailCssRule rule;
            for (const QString &selector : selectorText.split(QLatin1Char(','))) {
                const QString trimmed = selector.trimmed().toLower();
                if (!trimmed.isEmpty()) {
                    rule.selectors.append(trimmed);
                }
            }
            for (const QString &part : body.split(QLatin1Char(';'))) {
                const qsizetype colon = part.indexOf(QLatin1Char(':'));
                if (colon < 0) {
                    continue;
                }
                const QString property = part.left(colon).trimmed().toLower();
                QString value = part.mid(colon + 1).trimmed();
                if (property.isEmpty() || value.isEmpty() || droppedProperties().contains(property)) {
                    continue;
                }
                if (property == u"width") {
                    const QRegularExpressionMatch number = digits.match(value);
                    bool ok = false;
                    const qlonglong pixels = number.hasMatch() ? number.captured(1).toLongLong(&ok) : 0;
                    if (!ok && number.hasMatch()) {
                        value = QStringLiteral("100%");
                    } else if (pixels >= kWideWidth) {
                        value = QStringLiteral("100%");
                    }
                }
                setDecl(rule.decls, property, value);
            }
            if (!rule.decls.isEmpty()) {
                rules.append(rule);
            }
        }
    }
    return rules;
}

std::optional<EmailCssDecls> stylesForElement(
    const QList<EmailCssRule> &rules, const QString &tag, const QSet<QString> &classes)
{
    const auto matches = [&](const QString &selector) {
        static const QRegularExpression neverMatches(QStringLiteral("[\\s:>]"));
        if (selector.contains(neverMatches)) {
            return false;
        }
        if (selector == tag) {
            return true;
        }
        if (selector.startsWith(QLatin1Char('.'))) {
            return classes.contains(selector.mid(1));
        }
        if (selector.contains(QLatin1Char('.'))) {
            const QStringList parts = selector.split(QLatin1Char('.'));
            return parts.at(0) == tag && classes.contains(parts.at(1));
        }
        return false;
    };
    EmailCssDecls out;
    for (const EmailCssRule &rule : rules) {
        for (const QString &selector : rule.selectors) {
            if (matches(selector)) {
                for (const auto &decl : rule.decls) {
                    setDecl(out, decl.first, decl.second);
                }
                break;
            }
        }
    }
    return out.isEmpty() ? std::nullopt : std::optional<EmailCssDecls>(out);
}

} // namespace tervanis
