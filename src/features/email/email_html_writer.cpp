/*
 * Turns a rich-text document into the HTML and plain text of a mail. The block loop in emailHtml
 * tracks the open quote and list, and writes their tags as blocks enter and leave them. Each
 * block's content is built fragment by fragment: text is escaped, wrapped in a span for its
 * formatting, then in an anchor if its link is accepted. The helpers keep no state, so the order
 * of tags is decided in that loop alone.
 */
#include "features/email/email_html_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>

namespace tervanis {

namespace {

const QString kQuoteStyle = QStringLiteral("border-left: 4px solid #ccc; padding-left: 16px");
const QString kImageStyle = QStringLiteral("max-width: 100%; object-fit: contain");
constexpr int kIndentPx = 40;

QString attribute(const QString &value)
{
    // Double quotes are escaped too, so a value cannot end the quoted attribute it is placed in.
    return value.toHtmlEscaped();
}

bool isSafeLink(const QString &href)
{
    // A relative address or bare host name has an empty scheme and is refused.
    const QString scheme = QUrl(href.trimmed()).scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel";
}

bool isSafeImage(const QString &source)
{
    const QString lower = source.trimmed().toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
        || lower.startsWith(QLatin1String("data:image/"));
}

QString colourName(const QBrush &brush)
{
    // HexRgb leaves out the alpha channel: half-transparent red is written as #ff0000.
    return brush.color().name(QColor::HexRgb);
}

QString characterStyle(const QTextCharFormat &format)
{
    QStringList declarations;
    if (format.fontWeight() >= QFont::DemiBold) {
        declarations << QStringLiteral("font-weight: bold");
    }
    if (format.fontItalic()) {
        declarations << QStringLiteral("font-style: italic");
    }
    // Both lines share one declaration, because a second text-decoration would replace the first.
    QStringList decorations;
    if (format.fontUnderline()) {
        decorations << QStringLiteral("underline");
    }
    if (format.fontStrikeOut()) {
        decorations << QStringLiteral("line-through");
    }
    if (!decorations.isEmpty()) {
        declarations << QStringLiteral("text-decoration: ") + decorations.join(QLatin1Char(' '));
    }
    // A brush can be set yet have no style; it then carries no colour to write.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
        declarations << QStringLiteral("color: ") + colourName(format.foreground());
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush) {
        declarations << QStringLiteral("background-color: ") + colourName(format.background());
    }
    return declarations.join(QStringLiteral("; "));
}

QString escapedText(const QString &text)
{
    // Escaping comes first: done after the replacements, it would turn the inserted br tags and
    // entities into visible text.
    QString out = text.toHtmlEscaped();
    out.replace(QChar::LineSeparator, QStringLiteral("<br>"));
    out.replace(QChar::Nbsp, QStringLiteral("&nbsp;"));
    return out;
}

QString fragmentHtml(const QTextFragment &fragment)
{
    const QTextCharFormat format = fragment.charFormat();
    if (format.isImageFormat()) {
        const QString source = format.toImageFormat().name();
        if (!isSafeImage(source)) {
            // The image vanishes without a placeholder; a block holding nothing else then becomes
            // an empty line.
            return {};
        }
        return QStringLiteral("<img src=\"%1\" style=\"%2\">").arg(attribute(source), kImageStyle);
    }
    QString html = escapedText(fragment.text());
    const QString style = characterStyle(format);
    if (!style.isEmpty()) {
        // Both arguments are filled in one pass, so a "%1" typed in the mail's text stays as it
        // is.
        html = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, html);
    }
    // A refused link still leaves its text and formatting. The span lies inside the anchor, so a
    // text colour of its own wins over the link blue.
    if (format.isAnchor() && isSafeLink(format.anchorHref())) {
        html = QStringLiteral("<a href=\"%1\" style=\"color: #005fff; text-decoration: underline\">%2</a>")
                   .arg(attribute(format.anchorHref().trimmed()), html);
    }
    return html;
}

QString blockContent(const QTextBlock &block)
{
    QString html;
    const QTextBlockFormat format = block.blockFormat();
    // The box is written as a character in the text, since the list around check items has its
    // bullets turned off.
    if (format.marker() == QTextBlockFormat::MarkerType::Checked) {
        html += QStringLiteral("&#9745; ");
    } else if (format.marker() == QTextBlockFormat::MarkerType::Unchecked) {
        html += QStringLiteral("&#9744; ");
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().isValid()) {
            html += fragmentHtml(it.fragment());
        }
    }
    // An empty line keeps its height in every mail client.
    return html.isEmpty() ? QStringLiteral("<br>") : html;
}

bool isQuote(const QTextBlock &block)
{
    // A missing property reads as 0. Deeper levels count the same as the first, so nested quotes
    // come out as one.
    return block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
}

bool isCheckItem(const QTextBlock &block)
{
    return block.blockFormat().marker() != QTextBlockFormat::MarkerType::NoMarker;
}

QString listTag(const QTextList *list)
{
    switch (list->format().style()) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return QStringLiteral("ol");
    default:
        return QStringLiteral("ul");
    }
}

QString paddingStyle(int indent)
{
    return indent > 0 ? QStringLiteral("padding-left: %1px").arg(indent * kIndentPx) : QString();
}

QString openTag(const QString &tag, const QString &style)
{
    return style.isEmpty() ? QStringLiteral("<%1>").arg(tag) : QStringLiteral("<%1 style=\"%2\">").arg(tag, style);
}

} // namespace

QString emailHtml(const QTextDocument &document)
{
    QString html;
    bool inQuote = false;
    const QTextList *openList = nullptr;
    QString openListTag;
    auto closeList = [&] {
        if (openList) {
            html += QStringLiteral("</%1>").arg(openListTag);
            openList = nullptr;
        }
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool quote = isQuote(block);
        const QTextList *list = block.textList();
        // A list also ends where a quote starts or stops, or its tags would cross those of the
        // blockquote. A list resumed after a paragraph is opened anew.
        if (list != openList || quote != inQuote) {
            closeList();
        }
        if (quote != inQuote) {
            html += quote ? openTag(QStringLiteral("blockquote"), kQuoteStyle) : QStringLiteral("</blockquote>");
            inQuote = quote;
        }
        const QString content = blockContent(block);
        if (list) {
            if (!openList) {
                openList = list;
                openListTag = listTag(list);
                QStringList styles;
                // The first item decides for the whole list.
                if (isCheckItem(block)) {
                    styles << QStringLiteral("list-style-type: none");
                }
                // Lists are never nested in the output, so padding shows the depth: indent 1 adds
                // none, indent 2 gives 80px.
                if (list->format().indent() > 1) {
                    styles << paddingStyle(list->format().indent());
                }
                html += openTag(openListTag, styles.join(QStringLiteral("; ")));
            }
            html += QStringLiteral("<li>") + content + QStringLiteral("</li>");
            continue;
        }
        const QString padding = paddingStyle(block.blockFormat().indent());
        const int heading = block.blockFormat().headingLevel();
        const QString tag = heading >= 1 && heading <= 6 ? QStringLiteral("h%1").arg(heading) : QStringLiteral("p");
        html += openTag(tag, padding) + content + QStringLiteral("</%1>").arg(tag);
    }
    // The list closes before the quote, as it was opened inside it.
    closeList();
    if (inQuote) {
        html += QStringLiteral("</blockquote>");
    }
    return html;
}

QString emailPlainText(const QTextDocument &document)
{
    return document.toPlainText().trimmed();
}

} // namespace tervanis
