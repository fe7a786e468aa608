#include "features/email/email_body_view.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "features/email/mail_prep_protocol.h"

#include <QAbstractTextDocumentLayout>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>

#include <cmath>
#include <thread>

namespace tervanis {

namespace {

constexpr qint64 kMaxRemoteImageBytes = 5 * 1024 * 1024;
constexpr int kRemoteImageTimeoutMs = 15000;

QImage placeholder()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The note below a mail of which part is not shown.
QString bodyViewShortenedNote()
{
    return QStringLiteral("<p style=\"color: %1\"><i>%2</i></p>")
        .arg(AppColors::textMuted().name(), AppLocalizations::current().emailBodyShortened().toHtmlEscaped());
}

} // namespace

EmailBodyView::EmailBodyView(QWidget *parent)
    : QTextBrowser(parent)
    , m_program(MailPrepProcess::defaultProgram())
    , m_limits(MailPrepProcess::defaultLimits())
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
    connect(
        document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitHeight(); });
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        m_cancel->store(true);
        showPlainText();
    });
}

EmailBodyView::~EmailBodyView()
{
    stopPreparation();
}

void EmailBodyView::setPreparationProgram(const QString &program, const QStringList &arguments)
{
    m_program = program;
    m_arguments = arguments;
}

void EmailBodyView::stopPreparation()
{
    // The helper is killed with its run.
    delete std::exchange(m_run, nullptr);
    m_limit->stop();
    if (m_cancel) {
        m_cancel->store(true);
    }
}

void EmailBodyView::setEmailHtml(const QString &raw, const QString &plainText)
{
    stopPreparation();
    m_raw = raw;
    m_plainText = plainText;
    m_sources.clear();
    m_images.clear();
    m_showsPlainText = false;
    clear();
    const quint64 generation = ++m_generation;
    if (m_preparer) {
        prepareInThisProcess(generation);
        return;
    }
    m_run = new MailPrepProcess(m_program, m_arguments + QStringList {QLatin1String(kMailPrepReader)},
        mailPrepReaderRequest(raw), m_limits, this);
    connect(m_run, &MailPrepProcess::finished, this, [this, run = m_run](bool ok, const QByteArray &answer) {
        if (run != m_run) {
            return;
        }
        m_run = nullptr;
        run->deleteLater();
        const std::optional<PreparedEmailHtml> prepared = ok ? readMailPrepReaderAnswer(answer) : std::nullopt;
        if (prepared) {
            showPrepared(*prepared);
        } else {
            showPlainText();
        }
    });
}

void EmailBodyView::prepareInThisProcess(quint64 generation)
{
    const auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    using Result = std::optional<PreparedEmailHtml>;
    // The thread's one way back: its result, delivered on this thread by the watcher.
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
    m_limit->start(m_limits.deadline);
    std::thread([promise, cancel, raw = m_raw, prepare = m_preparer] {
        promise->start();
        Result prepared;
        try {
            prepared = prepare(raw, *cancel);
        } catch (...) {
            prepared.reset();
        }
        promise->addResult(std::move(prepared));
        promise->finish();
    }).detach();
}

void EmailBodyView::showPrepared(const PreparedEmailHtml &prepared)
{
    m_sources = prepared.sources;
    m_images = prepared.images;
    m_imagePixels = 0;
    for (const QImage &image : prepared.images) {
        m_imagePixels += qint64(image.width()) * image.height();
    }
    // A mail that paints its own (light) backgrounds keeps dark text where it sets none, also in the dark theme.
    static const QRegularExpression paintsBackground(
        QStringLiteral("bgcolor=|background(-color)?\\s*:"), QRegularExpression::CaseInsensitiveOption);
    const QColor ink = prepared.html.contains(paintsBackground) ? AppColors::brandInk() : AppColors::text();
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1; }").arg(ink.name()));
    QString html = prepared.html;
    if (prepared.shortened) {
        html += bodyViewShortenedNote();
    }
    setHtml(html);
    fitHeight();
    emit bodyShown();
}

void EmailBodyView::showPlainText()
{
    stopPreparation();
    m_showsPlainText = true;
    m_sources.clear();
    m_images.clear();
    // Bounded as the prepared HTML is, in one pass over what it uses of the mail.
    const BoundedEmailText text = boundedEmailText(m_plainText, m_raw);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1; }").arg(AppColors::text().name()));
    QString html = QStringLiteral("<div style=\"white-space: pre-wrap; line-height: 155%\">")
        + text.text.toHtmlEscaped() + QStringLiteral("</div>");
    if (text.shortened) {
        html += bodyViewShortenedNote();
    }
    setHtml(html);
    fitHeight();
    emit bodyShown();
}

QVariant EmailBodyView::loadResource(int type, const QUrl &name)
{
    // Only the images this view placed are answered. Everything else (a style sheet, a background, any file the
    // mail names) gets an empty answer that is not null: a null one would make the document read the address
    // itself, from disk.
    const bool ownImage = type == QTextDocument::ImageResource && name.scheme() == kEmailImageScheme;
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
        const QImage image = fittedEmailImage(decodeEmailRaster(reply->readAll(), {}));
        // The mail's images together stay within what the view draws of one mail.
        const qint64 pixels = qint64(image.width()) * image.height();
        if (image.isNull() || pixels > kEmailImagesMaxPixels - m_imagePixels) {
            return;
        }
        m_imagePixels += pixels;
        m_images.insert(index, image);
        document()->addResource(QTextDocument::ImageResource,
            QUrl(kEmailImageScheme + QLatin1Char(':') + QString::number(index)), m_images.value(index));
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
    // The view lays the document out again when its width changes; a new height alone changes nothing in it.
    if (document()->textWidth() != viewport()->width()) {
        document()->setTextWidth(viewport()->width());
    }
    const int height = int(std::ceil(document()->size().height())) + 2;
    if (height != this->height()) {
        setFixedHeight(height);
    }
}

} // namespace tervanis
