#pragma once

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
// received layout fits the reading pane.
QString sanitizeEmailHtml(const QString &html);

// The rules of the style blocks, with the sizing properties dropped and wide widths made 100%.
QList<EmailCssRule> parseEmailCss(const QString &html);

// The declarations of the rules whose first matching selector names the element by tag, class or tag.class;
// a later rule wins. Nothing when none applies.
std::optional<EmailCssDecls> stylesForElement(
    const QList<EmailCssRule> &rules, const QString &tag, const QSet<QString> &classes);

} // namespace tervanis
