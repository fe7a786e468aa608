#include "features/email/email_body_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "features/email/email_html_filter.h"
#include "features/email/email_html_prep.h"
#include "features/email/email_text.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

namespace tervanis {

namespace {

const QString kImageScheme = QStringLiteral("tvimg");
constexpr qint64 kMaxRemoteImageBytes = 5 * 1024 * 1024;
constexpr int kRemoteImageTimeoutMs = 15000;
// The text view lays out nested blocks in time that grows with the square of their depth, and a long page
// in about a second per 250,000 characters of dense markup: a mail beyond these is flattened or cut. Ordinary
// mails nest tables a dozen levels deep and stay well below the length.
constexpr int kMaxMailBodyNesting = 64;
constexpr qsizetype kMaxMailBodyChars = 250'000;
// Tables are laid out once more for each table around them: their work, in characters laid out once, is held
// to what the view lays out in a few tenths of a second.
constexpr qint64 kMaxMailLayoutWork = 800'000;
constexpr int kMaxMailBodyImages = 200;
// Past this the mail is shown as plain text.
constexpr std::chrono::milliseconds kMailPreparationLimit {8000};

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

// Raster formats only, each read by its own decoder: an SVG (or anything else) under a raster label or from a
// server is not drawn, so nothing it names is loaded.
QImage decodeMailRaster(const QByteArray &bytes, const QByteArray &format)
{
    static const QList<QByteArray> raster {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    if (!format.isEmpty()) {
        reader.setAutoDetectImageFormat(false);
    } else if (!raster.contains(reader.format().toLower())) {
        return {};
    }
    return reader.read();
}

// A data source decoded as the raster format it names; nothing for another format, broken Base64 or data
// that is not that format.
std::optional<QImage> decodeInlineImage(const QString &source)
{
    static const QRegularExpression claimed(
        QStringLiteral("^data:image/(png|jpe?g|gif|webp|bmp)[;,]"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch format = claimed.match(source);
    const qsizetype marker = source.indexOf(QLatin1String("base64,"));
    if (!format.hasMatch() || marker < 0) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        source.mid(marker + 7).trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    QImage image = decodeMailRaster(*decoded, format.captured(1).toLower().toLatin1());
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

std::optional<PreparedEmailHtml> prepareEmailHtml(const QString &raw, const std::atomic_bool *cancelled)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<EmailCssRule> rules = parseEmailCss(raw);
    // What the style blocks give an element passes the check its own style attribute passes.
    for (EmailCssRule &rule : rules) {
        rule.decls.removeIf(
            [](const auto &decl) { return !isSafeEmailStyle(decl.first + QStringLiteral(": ") + decl.second); });
    }
    const EmailCssMatcher matcher(rules);
    PreparedEmailHtml prepared;
    EmailHtmlFilterOptions options;
    options.maxDepth = kMaxMailBodyNesting;
    options.maxOutput = kMaxMailBodyChars;
    options.maxLayoutWork = kMaxMailLayoutWork;
    options.cancelled = cancelled;
    options.hook = [&](const QString &tag, EmailHtmlAttributes &attributes) {
        const QStringList classList = attributeValue(attributes, QStringLiteral("class")).split(blanks, Qt::SkipEmptyParts);
        const QSet<QString> classes(classList.cbegin(), classList.cend());
        if (const auto decls = matcher.stylesFor(tag, classes)) {
            // The element's own declarations come last, so they win over the style block's.
            const QString own = attributeValue(attributes, QStringLiteral("style"));
            const QString merged = declarationsText(*decls) + (own.trimmed().isEmpty() ? QString() : "; " + own);
            attributes.removeIf([](const auto &a) { return a.first == u"style"; });
            attributes.append({QStringLiteral("style"), merged});
        }
        if (tag != u"img") {
            return true;
        }
        if (prepared.sources.size() >= kMaxMailBodyImages) {
            prepared.shortened = true;
            return false;
        }
        // Images: web addresses load later, inline data is decoded now; anything else takes no room.
        const QString source = attributeValue(attributes, QStringLiteral("src"));
        const bool remote = source.startsWith(QLatin1String("http"));
        const std::optional<QImage> inlineImage
            = !remote && source.startsWith(QLatin1String("data:image")) ? decodeInlineImage(source) : std::nullopt;
        if (!remote && !inlineImage) {
            return false;
        }
        const int index = int(prepared.sources.size());
        if (inlineImage) {
            prepared.images.insert(index, fitted(*inlineImage));
        }
        attributes.removeIf([](const auto &a) { return a.first == u"src" || a.first == u"width" || a.first == u"height"; });
        attributes.append({QStringLiteral("src"), kImageScheme + QLatin1Char(':') + QString::number(index)});
        prepared.sources.append(source);
        return true;
    };
    const std::optional<EmailHtmlFiltered> filtered = filterEmailDocument(sanitizeEmailHtml(raw), options);
    if (!filtered) {
        return std::nullopt;
    }
    prepared.html = filtered->html;
    prepared.shortened = prepared.shortened || filtered->shortened;
    return prepared;
}

QString emailBrowserPage(
    const QString &subject, const QString &htmlBody, const QString &textBody, const QString &shortenedNote)
{
    QString body;
    EmailHtmlFilterOptions options;
    options.keepStyleBlocks = true;
    options.maxOutput = kMaxMailBodyChars;
    const std::optional<EmailHtmlFiltered> filtered
        = htmlBody.trimmed().isEmpty() ? std::nullopt : filterEmailDocument(htmlBody, options);
    if (filtered) {
        body = filtered->html;
        if (filtered->shortened && !shortenedNote.isEmpty()) {
            body += QStringLiteral("<p style=\"color:#777\"><i>") + shortenedNote.toHtmlEscaped()
                + QStringLiteral("</i></p>");
        }
    } else {
        // No HTML body, or none that can be checked here: its text, as text.
        const QString text = textBody.isEmpty() ? stripHtml(htmlBody) : textBody;
        body = QStringLiteral("<pre style=\"white-space:pre-wrap;font-family:sans-serif\">")
            + QString(text).replace(QLatin1Char('<'), QStringLiteral("&lt;")) + QStringLiteral("</pre>");
    }
    // No scripts, frames, fonts or fetches but images; forms cannot submit and the page's base cannot move.
    return QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "img-src http: https: data:; style-src 'unsafe-inline'; form-action 'none'; "
                          "base-uri 'none'\">"
                          "<title>%1</title></head><body>%2</body></html>\n")
        .arg(QString(subject).replace(QLatin1Char('<'), QStringLiteral("&lt;")), body);
}

QFuture<QString> emailBrowserPageInBackground(
    const QString &subject, const QString &htmlBody, const QString &textBody, const QString &shortenedNote)
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, subject, htmlBody, textBody, shortenedNote] {
        try {
            promise->addResult(emailBrowserPage(subject, htmlBody, textBody, shortenedNote));
        } catch (...) {
            // A failure (running out of memory included) is the caller's to report, not the process's end.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

EmailBodyView::EmailBodyView(QWidget *parent)
    : QTextBrowser(parent)
    , m_preparer(
          [](const QString &raw, const std::atomic_bool &cancelled) { return prepareEmailHtml(raw, &cancelled); })
    , m_limit(new QTimer(this))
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
    m_limit->setSingleShot(true);
    m_limit->setInterval(kMailPreparationLimit);
    connect(m_limit, &QTimer::timeout, this, [this] {
        m_cancel->store(true);
        showPlainText();
    });
}

EmailBodyView::~EmailBodyView()
{
    if (m_cancel) {
        m_cancel->store(true);
    }
}

void EmailBodyView::setPreparationLimit(std::chrono::milliseconds limit)
{
    m_limit->setInterval(limit);
}

void EmailBodyView::setEmailHtml(const QString &raw, const QString &plainText)
{
    if (m_cancel) {
        m_cancel->store(true);
    }
    m_raw = raw;
    m_plainText = plainText;
    m_sources.clear();
    m_images.clear();
    m_showsPlainText = false;
    clear();
    const quint64 generation = ++m_generation;
    const auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    using Result = std::optional<PreparedEmailHtml>;
    // The worker's one way back: its result, delivered on this thread by the watcher.
    auto promise = std::make_shared<QPromise<Result>>();
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Another mail is shown now, or this one already as plain text.
        if (generation != m_generation || !m_limit->isActive()) {
            return;
        }
        m_limit->stop();
        const Result prepared = watcher->future().resultCount() > 0 ? watcher->result() : std::nullopt;
        if (prepared) {
            showPrepared(*prepared);
        } else {
            showPlainText();
        }
    });
    watcher->setFuture(promise->future());
    m_limit->start();
    QThreadPool::globalInstance()->start([promise, cancel, raw, prepare = m_preparer] {
        promise->start();
        Result prepared;
        try {
            prepared = prepare(raw, *cancel);
        } catch (...) {
            // Anything preparation throws (running out of memory included) shows the plain text.
            prepared.reset();
        }
        promise->addResult(std::move(prepared));
        promise->finish();
    });
}

void EmailBodyView::showPrepared(const PreparedEmailHtml &prepared)
{
    m_sources = prepared.sources;
    m_images = prepared.images;
    // A mail that paints its own (light) backgrounds keeps dark text where it sets none, also in the dark theme.
    static const QRegularExpression paintsBackground(
        QStringLiteral("bgcolor=|background(-color)?\\s*:"), QRegularExpression::CaseInsensitiveOption);
    const QColor ink = prepared.html.contains(paintsBackground) ? AppColors::brandInk() : AppColors::text();
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1; }").arg(ink.name()));
    QString html = prepared.html;
    if (prepared.shortened) {
        html += QStringLiteral("<p style=\"color: %1\"><i>%2</i></p>")
                    .arg(AppColors::textMuted().name(),
                        AppLocalizations::current().emailBodyShortened().toHtmlEscaped());
    }
    setHtml(html);
    fitHeight();
    emit bodyShown();
}

void EmailBodyView::showPlainText()
{
    m_showsPlainText = true;
    m_sources.clear();
    m_images.clear();
    const QString text = m_plainText.isEmpty() ? stripHtml(m_raw) : m_plainText;
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1; }").arg(AppColors::text().name()));
    setHtml(QStringLiteral("<div style=\"white-space: pre-wrap; line-height: 155%\">") + text.toHtmlEscaped()
        + QStringLiteral("</div>"));
    fitHeight();
    emit bodyShown();
}

QVariant EmailBodyView::loadResource(int type, const QUrl &name)
{
    // Only the images this view placed are answered. Everything else (a style sheet, a background, any file the
    // mail names) gets an empty answer that is not null: a null one would make the document read the address
    // itself, from disk.
    const bool ownImage = type == QTextDocument::ImageResource && name.scheme() == kImageScheme;
    bool ok = false;
    const int index = ownImage ? name.path().toInt(&ok) : -1;
    if (!ok || index < 0 || index >= m_sources.size()) {
        return type == QTextDocument::ImageResource ? QVariant(placeholder()) : QVariant(QString());
    }
    if (m_images.contains(index)) {
        return m_images.value(index);
    }
    const QString source = m_sources.at(index);
    m_images.insert(index, placeholder());
    if (source.startsWith(QLatin1String("http"))) {
        fetchRemote(index, source);
    }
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
        const QImage image = decodeMailRaster(reply->readAll(), {});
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
