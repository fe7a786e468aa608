#include "data/heap_release.h"

#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tervanis {

namespace {

// Smaller answers leave too little behind to be worth a pass over the heap.
constexpr qsizetype heapReleaseThreshold = 256 * 1024;

bool heapReleasePending = false;

} // namespace

void tuneHeapForLargeLists()
{
#ifdef __GLIBC__
    // A fixed threshold: glibc otherwise raises it to the largest block freed so far, after which every large
    // response body is carved from the main heap and keeps it grown.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void releaseFreedHeapSoon(qsizetype bytes)
{
#ifdef __GLIBC__
    if (bytes < heapReleaseThreshold || heapReleasePending) {
        return;
    }
    heapReleasePending = true;
    // Posted to the event loop: the caller's continuation, which drops the document, runs first.
    QTimer::singleShot(0, [] {
        heapReleasePending = false;
        malloc_trim(0);
    });
#else
    Q_UNUSED(bytes);
#endif
}

} // namespace tervanis
