#pragma once

#include <QtGlobal>

namespace tervanis {

// Sets the allocator up for a long-running client that reads large lists: big buffers (response bodies, parsed
// documents, list arrays) get pages of their own, so freeing them returns the pages at once instead of leaving
// the heap at its high-water mark, and threads share two heaps. Called once at start, before any thread.
void tuneHeapForLargeLists();

// Tells the allocator that a large transient block (a response of `bytes`) is about to be freed. Once the event
// loop is idle again, freed heap pages are handed back to the system, at most once per burst of responses.
void releaseFreedHeapSoon(qsizetype bytes);

} // namespace tervanis
