#pragma once

#include "shared/media/media_download.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>

#include <chrono>

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// How long a media fetch may wait and how much it may take in: a slow or huge URL in a message must neither
// hang a view nor fill memory.
struct MediaFetchLimits
{
    std::chrono::milliseconds connectTimeout {10000};
    std::chrono::milliseconds receiveTimeout {20000}; // the longest silence while the body arrives
    qint64 maxDownloadBytes = 64LL * 1024 * 1024; // files the user saves
    qint64 maxPreviewBytes = 16LL * 1024 * 1024; // pictures shown in a thread
};
MediaFetchLimits mediaFetchLimits();
// Tests shorten the limits; default-constructed limits restore the usual ones.
void setMediaFetchLimits(const MediaFetchLimits &limits);

// Fetches a resolved media URL as raw bytes through a client of its own: no retries, no token refresh, only
// the headers resolveMedia chose. A body above maxBytes (0: the download limit) is abandoned. Throws
// kit::HttpError (a time-out, or a cancel naming the size limit).
QCoro::Task<QByteArray> fetchMediaBytes(ResolvedMedia media, qint64 maxBytes = 0);

// The previews of one open room: fetched once per URL and headers, kept while the room view lives.
class MediaImageCache
{
public:
    MediaImageCache();
    ~MediaImageCache();

    // The picture; throws when it cannot be fetched or decoded.
    QCoro::Task<QImage> load(ResolvedMedia media);
    bool contains(const ResolvedMedia &media) const;
    QImage cached(const ResolvedMedia &media) const;

private:
    static QString keyOf(const ResolvedMedia &media);

    std::shared_ptr<QHash<QString, QImage>> m_images;
};

} // namespace tervanis
