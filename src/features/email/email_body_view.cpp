#include "features/email/email_body_view.h"

#include "features/email/email_html_prep.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>

namespace tervanis {

namespace {

constexpr auto kNoCase = QRegularExpression::CaseInsensitiveOption;
constexpr auto kNoCaseAcrossLines
    = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
const QString kImageScheme = QStringLiteral("tvimg");
constexpr qint64 kMaxRemoteImageBytes = 5 * 1024 * 1024;
constexpr int kRemoteImageTimeoutMs = 15000;

struct Attribute
{
    QString name; // lower case
    QString value;
};

QList<Attribute> parseAttributes(const QString &text)
{
    static const QRegularExpression attribute(
        QStringLiteral("([^\\s=/\"'>]+)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+)))?"));
    QList<Attribute> out;
    auto it = attribute.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString value = match.captured(2);
        if (value.isEmpty()) {
            value = match.captured(3);
        }
        if (value.isEmpty()) {
            value = match.captured(4);
        }
        out.append({match.captured(1).toLower(), value});
    }
    return out;
}

bool isScriptAddress(const QString &value)
{
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x00-\\x1f]"));
    const QString compact = QString(value).remove(blanks).toLower();
    return compact.startsWith(QLatin1String("javascript:")) || compact.startsWith(QLatin1String("vbscript:"));
}

// Removes what must never reach a renderer or a browser: active content, frames, forms and document-level
// elements, event attributes and script addresses.
QString withoutActiveContent(QString html, bool keepStyleBlocks)
{
    static const QRegularExpression blocks(
        QStringLiteral("<(script|iframe|object|embed|noscript|template|textarea|select|button|title)\\b[^>]*>.*?</\\1\\s*>"),
        kNoCaseAcrossLines);
    static const QRegularExpression styleBlocks(QStringLiteral("<style\\b[^>]*>.*?</style\\s*>"), kNoCaseAcrossLines);
    static const QRegularExpression singles(
        QStringLiteral("</?(script|iframe|object|embed|frame|frameset|form|input|base|meta|link|applet|noscript|"
                       "template|textarea|select|button|title)\\b[^>]*>"),
        kNoCase);
    html.remove(blocks);
    if (!keepStyleBlocks) {
        html.remove(styleBlocks);
    }
    html.remove(singles);
    return html;
}

QString escapedAttribute(const QString &value)
{
    return value.toHtmlEscaped();
}

QString declarationsText(const EmailCssDecls &decls)
{
    QStringList parts;
    for (const auto &decl : decls) {
        parts << decl.first + QStringLiteral(": ") + decl.second;
    }
    return parts.join(QStringLiteral("; "));
}

// Rewrites every start tag; rewrite returns the attributes to write back, or nothing to drop the element's tag.
template<typename Rewrite>
QString rewriteStartTags(const QString &html, Rewrite rewrite)
{
    static const QRegularExpression startTag(QStringLiteral("<([a-zA-Z][a-zA-Z0-9]*)(\\s[^>]*)?>"));
    QString out;
    qsizetype last = 0;
    auto it = startTag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += html.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString tag = match.captured(1).toLower();
        QString attributesText = match.captured(2);
        const bool selfClosing = attributesText.endsWith(QLatin1Char('/'));
        if (selfClosing) {
            attributesText.chop(1);
        }
        QList<Attribute> attributes;
        for (const Attribute &attribute : parseAttributes(attributesText)) {
            if (attribute.name.startsWith(QLatin1String("on"))
                || ((attribute.name == u"href" || attribute.name == u"src" || attribute.name == u"action"
                        || attribute.name == u"formaction" || attribute.name == u"xlink:href")
                    && isScriptAddress(attribute.value))) {
                continue;
            }
            attributes.append(attribute);
        }
        const std::optional<QList<Attribute>> kept = rewrite(tag, attributes);
        if (!kept) {
            continue;
        }
        out += QLatin1Char('<') + tag;
        for (const Attribute &attribute : *kept) {
            out += QLatin1Char(' ') + attribute.name + QStringLiteral("=\"") + escapedAttribute(attribute.value)
                + QLatin1Char('"');
        }
        out += selfClosing ? QStringLiteral(" />") : QStringLiteral(">");
    }
    out += html.mid(last);
    return out;
}

QString attributeValue(const QList<Attribute> &attributes, const QString &name)
{
    for (const Attribute &attribute : attributes) {
        if (attribute.name == name) {
            return attribute.value;
        }
    }
    return {};
}

std::optional<QImage> decodeInlineImage(const QString &source)
{
    const qsizetype marker = source.indexOf(QLatin1String("base64,"));
    if (marker < 0) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        source.mid(marker + 7).trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    QImage image = QImage::fromData(*decoded);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

QImage fitted(const QImage &image)
{
    return image.width() > EmailBodyView::maxImageWidth
        ? image.scaledToWidth(EmailBodyView::maxImageWidth, Qt::SmoothTransformation)
        : image;
}

QImage placeholder()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

PreparedEmailHtml prepareEmailHtml(const QString &raw)
{
    const QList<EmailCssRule> rules = parseEmailCss(raw);
    const QString html = withoutActiveContent(sanitizeEmailHtml(raw), false);
    PreparedEmailHtml prepared;
    prepared.html = rewriteStartTags(html, [&](const QString &tag, QList<Attribute> attributes)
                                               -> std::optional<QList<Attribute>> {
        const QStringList classList
            = attributeValue(attributes, QStringLiteral("class")).split(QRegularExpression(QStringLiteral("\\s+")),
                Qt::SkipEmptyParts);
        const QSet<QString> classes(classList.cbegin(), classList.cend());
        if (const auto decls = stylesForElement(rules, tag, classes)) {
            // The element's own declarations come last, so they win over the style block's.
            const QString own = attributeValue(attributes, QStringLiteral("style"));
            const QString merged = declarationsText(*decls) + (own.trimmed().isEmpty() ? QString() : "; " + own);
            attributes.removeIf([](const Attribute &a) { return a.name == u"style"; });
            attributes.append({QStringLiteral("style"), merged});
        }
        if (tag != u"img") {
            return attributes;
        }
        // Images: web addresses load later, inline data is decoded now; anything else takes no room.
        const QString source = attributeValue(attributes, QStringLiteral("src"));
        const bool remote = source.startsWith(QLatin1String("http"));
        const bool inlineImage = source.startsWith(QLatin1String("data:image")) && decodeInlineImage(source);
        if (!remote && !inlineImage) {
            return std::nullopt;
        }
        QList<Attribute> kept;
        for (const Attribute &attribute : attributes) {
            if (attribute.name != u"src" && attribute.name != u"width" && attribute.name != u"height") {
                kept.append(attribute);
            }
        }
        kept.append({QStringLiteral("src"), kImageScheme + QLatin1Char(':') + QString::number(prepared.sources.size())});
        prepared.sources.append(source);
        return kept;
    });
    return prepared;
}

QString emailBrowserPage(const QString &subject, const QString &htmlBody, const QString &textBody)
{
    QString body;
    if (!htmlBody.trimmed().isEmpty()) {
        body = rewriteStartTags(withoutActiveContent(htmlBody, true),
            [](const QString &, const QList<Attribute> &attributes) { return std::optional(attributes); });
    } else {
        body = QStringLiteral("<pre style=\"white-space:pre-wrap;font-family:sans-serif\">")
            + QString(textBody).replace(QLatin1Char('<'), QStringLiteral("&lt;")) + QStringLiteral("</pre>");
    }
    return QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "img-src http: https: data:; style-src 'unsafe-inline'\">"
                          "<title>%1</title></head><body>%2</body></html>\n")
        .arg(QString(subject).replace(QLatin1Char('<'), QStringLiteral("&lt;")), body);
}

EmailBodyView::EmailBodyView(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("emailBody"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // The pane's background shows through; only the mail's own colours are painted.
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    document()->setDefaultStyleSheet(QStringLiteral("body { font-size: 13.5px; line-height: 150%; }"));
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        [this] { fitHeight(); });
}

void EmailBodyView::setEmailHtml(const QString &raw)
{
    const PreparedEmailHtml prepared = prepareEmailHtml(raw);
    m_sources = prepared.sources;
    m_images.clear();
    setHtml(prepared.html);
    fitHeight();
}

QVariant EmailBodyView::loadResource(int type, const QUrl &name)
{
    // Only the images this view placed are answered: nothing else (style sheets, local files) is loaded.
    if (type != QTextDocument::ImageResource || name.scheme() != kImageScheme) {
        return {};
    }
    bool ok = false;
    const int index = name.path().toInt(&ok);
    if (!ok || index < 0 || index >= m_sources.size()) {
        return placeholder();
    }
    if (m_images.contains(index)) {
        return m_images.value(index);
    }
    const QString source = m_sources.at(index);
    if (source.startsWith(QLatin1String("data:image"))) {
        const std::optional<QImage> image = decodeInlineImage(source);
        m_images.insert(index, image ? fitted(*image) : placeholder());
        return m_images.value(index);
    }
    m_images.insert(index, placeholder());
    fetchRemote(index, source);
    return m_images.value(index);
}

void EmailBodyView::fetchRemote(int index, const QString &address)
{
    if (!m_network) {
        // A client of its own: the mail's images never see the user's credentials.
        m_network = new QNetworkAccessManager(this);
    }
    QNetworkRequest request {QUrl(address)};
    request.setTransferTimeout(kRemoteImageTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxRemoteImageBytes) {
            reply->abort();
        }
    });
    const QStringList sources = m_sources;
    connect(reply, &QNetworkReply::finished, this, [this, reply, index, sources] {
        reply->deleteLater();
        if (sources != m_sources || reply->error() != QNetworkReply::NoError) {
            return; // another mail is shown now, or the image is not to be had
        }
        const QImage image = QImage::fromData(reply->readAll());
        if (image.isNull()) {
            return;
        }
        m_images.insert(index, fitted(image));
        document()->addResource(QTextDocument::ImageResource,
            QUrl(kImageScheme + QLatin1Char(':') + QString::number(index)), m_images.value(index));
        document()->markContentsDirty(0, document()->characterCount());
    });
}

QSize EmailBodyView::sizeHint() const
{
    return QSize(QTextBrowser::sizeHint().width(), int(document()->size().height()) + 2);
}

void EmailBodyView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

void EmailBodyView::fitHeight()
{
    document()->setTextWidth(viewport()->width());
    const int height = int(std::ceil(document()->size().height())) + 2;
    if (height != this->height()) {
        setFixedHeight(height);
    }
}

} // namespace tervanis
