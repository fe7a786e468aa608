#include "features/email/email_body_view.h"

#include "core/theme/app_colors.h"
#include "features/email/email_html_filter.h"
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

const QString kImageScheme = QStringLiteral("tvimg");
constexpr qint64 kMaxRemoteImageBytes = 5 * 1024 * 1024;
constexpr int kRemoteImageTimeoutMs = 15000;

QString declarationsText(const EmailCssDecls &decls)
{
    QStringList parts;
    for (const auto &decl : decls) {
        parts << decl.first + QStringLiteral(": ") + decl.second;
    }
    return parts.join(QStringLiteral("; "));
}

QString attributeValue(const EmailHtmlAttributes &attributes, const QString &name)
{
    for (const auto &attribute : attributes) {
        if (attribute.first == name) {
            return attribute.second;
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
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QList<EmailCssRule> rules = parseEmailCss(raw);
    PreparedEmailHtml prepared;
    EmailHtmlFilterOptions options;
    options.hook = [&](const QString &tag, EmailHtmlAttributes &attributes) {
        const QStringList classList = attributeValue(attributes, QStringLiteral("class")).split(blanks, Qt::SkipEmptyParts);
        const QSet<QString> classes(classList.cbegin(), classList.cend());
        if (const auto decls = stylesForElement(rules, tag, classes)) {
            // The element's own declarations come last, so they win over the style block's.
            const QString own = attributeValue(attributes, QStringLiteral("style"));
            const QString merged = declarationsText(*decls) + (own.trimmed().isEmpty() ? QString() : "; " + own);
            attributes.removeIf([](const auto &a) { return a.first == u"style"; });
            attributes.append({QStringLiteral("style"), merged});
        }
        if (tag != u"img") {
            return true;
        }
        // Images: web addresses load later, inline data is decoded now; anything else takes no room.
        const QString source = attributeValue(attributes, QStringLiteral("src"));
        const bool remote = source.startsWith(QLatin1String("http"));
        const bool inlineImage = source.startsWith(QLatin1String("data:image")) && decodeInlineImage(source);
        if (!remote && !inlineImage) {
            return false;
        }
        attributes.removeIf([](const auto &a) { return a.first == u"src" || a.first == u"width" || a.first == u"height"; });
        attributes.append(
            {QStringLiteral("src"), kImageScheme + QLatin1Char(':') + QString::number(prepared.sources.size())});
        prepared.sources.append(source);
        return true;
    };
    prepared.html = filterEmailHtml(sanitizeEmailHtml(raw), options);
    return prepared;
}

QString emailBrowserPage(const QString &subject, const QString &htmlBody, const QString &textBody)
{
    QString body;
    if (!htmlBody.trimmed().isEmpty()) {
        EmailHtmlFilterOptions options;
        options.keepStyleBlocks = true;
        body = filterEmailHtml(htmlBody, options);
    } else {
        body = QStringLiteral("<pre style=\"white-space:pre-wrap;font-family:sans-serif\">")
            + QString(textBody).replace(QLatin1Char('<'), QStringLiteral("&lt;")) + QStringLiteral("</pre>");
    }
    // No scripts, frames, fonts or fetches but images; forms cannot submit and the page's base cannot move.
    return QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "img-src http: https: data:; style-src 'unsafe-inline'; form-action 'none'; "
                          "base-uri 'none'\">"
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
    // A mail that paints its own (light) backgrounds keeps dark text where it sets none, also in the dark theme.
    static const QRegularExpression paintsBackground(
        QStringLiteral("bgcolor=|background(-color)?\\s*:"), QRegularExpression::CaseInsensitiveOption);
    const QColor ink = prepared.html.contains(paintsBackground) ? AppColors::brandInk() : AppColors::text();
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1; }").arg(ink.name()));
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
