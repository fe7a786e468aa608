#pragma once

#include "domain/entities/call_queue.h"
#include "domain/entities/contact.h"
#include "kit/reactive/reactive.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace tervanis {

// Polling periods, overridable so tests can run the loops quickly.
extern const kit::Provider<std::chrono::milliseconds> queuesLivePeriodProvider; // 3 s, queues and wallboard
extern const kit::Provider<std::chrono::milliseconds> directoryLivePeriodProvider; // 10 s

// Live lists, polled while watched: fetch, emit on success (a failure emits nothing), wait, again; until the first
// success they are loading. The queue polls are in error (keeping the last value) from a failed fetch until the
// next one succeeds, so the dashboard can say its data failed; the directory never reports an error.
extern const kit::AutoDisposeStreamProvider<QList<CallQueue>> queuesLiveProvider;
extern const kit::AutoDisposeStreamProvider<QueueSlaSummary> queueSlaLiveProvider;
extern const kit::AutoDisposeStreamProvider<QList<Contact>> directoryLiveProvider;

// The directory contact a partly dialled number belongs to: the first whose extension starts with the typed
// text or whose number, reduced to its digits, contains it. Fewer than two characters match nothing.
std::optional<Contact> matchDialed(const QList<Contact> &contacts, const QString &typed);

} // namespace tervanis
