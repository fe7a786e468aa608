/*
 * Fetches media over HTTP under time and size limits and keeps decoded previews in memory.
 * fetchMediaBytes() does the transfer and enforces the cap both during and after it;
 * MediaImageCache::load() calls it with the smaller preview limit, decodes the result and stores
 * it. The limits are one process-wide value, read at the start of each fetch.
 */
#include "features/chat/media_fetch.h"

#include "core/env/app_env.h"
#include "kit/http/http_client.h"

#include <stdexcept>

namespace tervanis {

namespace {

kit::HttpClientOptions mediaClientOptions()
{
    kit::HttpClientOptions options;
    if (!AppEnv::settings().extraCaFile.isEmpty()) {
        options.extraCaCertificates = kit::HttpClientOptions::loadCaFile(AppEnv::settings().extraCaFile);
    }
    return options;
}

MediaFetchLimits &limitsInForce()
{
    // Created on first use and returned by reference, which is how setMediaFetchLimits() replaces
    // the value for later fetches.
    static MediaFetchLimits limits;
    return limits;
}

} // namespace

MediaFetchLimits mediaFetchLimits()
{
    return limitsInForce();
}

void setMediaFetchLimits(const MediaFetchLimits &limits)
{
    limitsInForce() = limits;
}

QCoro::Task<QByteArray> fetchMediaBytes(ResolvedMedia media, qint64 maxBytes)
{
    // Copied, so a change of limits during the transfer does not affect it.
    const MediaFetchLimits limits = limitsInForce();
    const qint64 cap = maxBytes > 0 ? maxBytes : limits.maxDownloadBytes;
    const auto client = std::make_shared<kit::HttpClient>(mediaClientOptions());
    kit::HttpRequest request("GET", media.url);
    request.responseType = kit::HttpResponseType::bytes;
    request.connectTimeout = limits.connectTimeout;
    request.receiveTimeout = limits.receiveTimeout;
    // The check after the wait relies on copies of the token sharing one state: the progress
    // callback cancels its own copy.
    kit::HttpCancelToken cancel = request.cancelToken;
    // Whole megabytes by integer division: 16777216 bytes read as 16.
    const QString tooLarge = QStringLiteral("el archivo supera el tamaño máximo (%1 MB)").arg(cap / (1024 * 1024));
    request.onReceiveProgress = [cancel, cap, tooLarge](qint64 done, qint64 total) mutable {
        // An announced total above the cap stops the transfer before the body has arrived: with a
        // 16 MB cap, a 50 MB total cancels at the first progress report. The received count covers
        // bodies whose total is unknown or understated.
        if ((done > cap || total > cap) && !cancel.isCancelled()) {
            cancel.cancel(tooLarge);
        }
    };
    for (auto it = media.headers.cbegin(); it != media.headers.cend(); ++it) {
        request.setHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    auto pending = client->send(request);
    const kit::HttpResponse response = co_await std::move(pending);
    // A body that came in whole before its progress was seen cannot be stopped any more: it is refused here
    // with the same reason.
    if (cancel.isCancelled() || response.bytes.size() > cap) {
        throw kit::HttpError(kit::HttpErrorType::cancel, tooLarge, request);
    }
    co_return response.bytes;
}

MediaImageCache::MediaImageCache() : m_images(std::make_shared<QHash<QString, QImage>>()) { }

MediaImageCache::~MediaImageCache() = default;

QString MediaImageCache::keyOf(const ResolvedMedia &media)
{
    // The headers are part of the key, so one URL fetched with different authorization gives
    // separate entries.
    QString key = media.url;
    for (auto it = media.headers.cbegin(); it != media.headers.cend(); ++it) {
        key += QLatin1Char('\n') + it.key() + QLatin1Char(':') + it.value();
    }
    return key;
}

bool MediaImageCache::contains(const ResolvedMedia &media) const
{
    return m_images->contains(keyOf(media));
}

QImage MediaImageCache::cached(const ResolvedMedia &media) const
{
    // A miss yields a null image, so callers ask contains() first.
    return m_images->value(keyOf(media));
}

QCoro::Task<QImage> MediaImageCache::load(ResolvedMedia media)
{
    // The cache is shared with the task, so a view closed mid-fetch leaves nothing dangling.
    const auto images = m_images;
    const QString key = keyOf(media);
    if (images->contains(key)) {
        co_return images->value(key);
    }
    auto pending = fetchMediaBytes(media, limitsInForce().maxPreviewBytes);
    const QByteArray bytes = co_await std::move(pending);
    QImage image = QImage::fromData(bytes);
    // Unreadable data is thrown before the insert, so the cache holds decoded pictures alone and a
    // later load tries again.
    if (image.isNull()) {
        throw std::runtime_error("imagen ilegible");
    }
    images->insert(key, image);
    co_return image;
}

} // namespace tervanis
