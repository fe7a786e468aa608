#include "data/heap_release.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tervanis {

namespace {

// Smaller answers leave too little behind to be worth a pass over the heap.
constexpr qsizetype heapReleaseThreshold = 256 * 1024;

bool heapReleasePending = false;
constexpr std::chrono::milliseconds heapSettleDelay {1000};

} // namespace

void tuneHeapForLargeLists()
{
#ifdef __GLIBC__
    // A fixed threshold: glibc otherwise raises it to the largest block freed so far, after which every large
    // response body is carved from the main heap and keeps it grown.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The network, media and worker threads would each get a heap of their own that stays at its own high-water
    // mark; two heaps serve this mostly single-threaded client. Set before the toolkit starts any thread.
    mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedHeapSoon(qsizetype bytes)
{
#ifdef __GLIBC__
    if (bytes < heapReleaseThreshold) {
        return;
    }
    if (!heapReleasePending) {
        heapReleasePending = true;
        // Posted to the event loop: the caller's continuation, which drops the document, runs first.
        QTimer::singleShot(0, [] {
            heapReleasePending = false;
            malloc_trim(0);
        });
    }
    // The views rebuilt from the answers free the rows and widgets they replace a little later: once the burst
    // has settled, those pages go back as well.
    static QPointer<QTimer> settled;
    if (!settled && QCoreApplication::instance()) {
        settled = new QTimer(QCoreApplication::instance());
        settled->setSingleShot(true);
        settled->setInterval(heapSettleDelay);
        QObject::connect(settled, &QTimer::timeout, [] { malloc_trim(0); });
    }
    if (settled) {
        settled->start();
    }
#else
    Q_UNUSED(bytes);
#endif
}

} // namespace tervanis
