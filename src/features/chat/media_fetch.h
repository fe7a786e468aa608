#pragma once

#include "shared/media/media_download.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Fetches a resolved media URL as raw bytes through a client of its own: no retries, no token refresh, only
// the headers resolveMedia chose. Throws kit::HttpError.
QCoro::Task<QByteArray> fetchMediaBytes(ResolvedMedia media);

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
