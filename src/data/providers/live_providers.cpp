/*
 * Polls the call queues, the queue summary and the contact directory, and matches dialled text
 * against contacts. The three streams share one loop and differ in the fetch, the period and
 * whether a failure is shown. Each reads its repository and period once when it starts, and the
 * loop keeps using those.
 */
#include "live_providers.h"

#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"

namespace tervanis {

using namespace std::chrono_literals;

namespace {
enum class LiveFailures { silent, reported };

// Fetch, emit on success, wait, again; a failure of any kind emits nothing and the last value stays. A reported
// failure also puts the stream in error, with the last value kept, until the next fetch succeeds.
template<typename T, typename Fetch>
QCoro::AsyncGenerator<T> liveLoop(kit::Ref &ref, Fetch fetch, std::chrono::milliseconds period, LiveFailures failures)
{
    for (;;) {
        std::optional<T> value;
        std::exception_ptr failure;
        // Only the fetch is inside the try, so an exception raised while yielding or sleeping is
        // not mistaken for a failed fetch. Afterwards exactly one of value and failure is set.
        try {
            value = co_await fetch();
        } catch (...) {
            failure = std::current_exception();
        }
        if (value) {
            T next = std::move(*value);
            co_yield next;
        } else if (failures == LiveFailures::reported) {
            kit::publishStreamFailure<T>(ref, failure);
        }
        // The wait begins after the fetch has ended, so fetches of one stream never overlap: with
        // a 3 s period and a fetch of 1 s, a new one starts about every 4 s.
        co_await ref.sleep(period);
    }
}
} // namespace

const kit::Provider<std::chrono::milliseconds> queuesLivePeriodProvider {
    "queuesLivePeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(3s); }};
const kit::Provider<std::chrono::milliseconds> directoryLivePeriodProvider {
    "directoryLivePeriodProvider", [](kit::Ref &) { return std::chrono::milliseconds(10s); }};

const kit::AutoDisposeStreamProvider<QList<CallQueue>> queuesLiveProvider {
    "queuesLiveProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<QList<CallQueue>> {
        // The lambda below captures the repository by value because the loop goes on calling it
        // after this function has returned.
        const auto repository = ref.read(queueRepositoryProvider);
        return liveLoop<QList<CallQueue>>(
            ref, [repository] { return repository->listQueues(); }, ref.read(queuesLivePeriodProvider),
            LiveFailures::reported);
    }};

const kit::AutoDisposeStreamProvider<QueueSlaSummary> queueSlaLiveProvider {
    "queueSlaLiveProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<QueueSlaSummary> {
        const auto repository = ref.read(queueRepositoryProvider);
        return liveLoop<QueueSlaSummary>(
            ref, [repository] { return repository->slaSummary(); }, ref.read(queuesLivePeriodProvider),
            LiveFailures::reported);
    }};

const kit::AutoDisposeStreamProvider<QList<Contact>> directoryLiveProvider {
    "directoryLiveProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<QList<Contact>> {
        const auto repository = ref.read(directoryRepositoryProvider);
        return liveLoop<QList<Contact>>(
            ref, [repository] { return repository->listContacts(); }, ref.read(directoryLivePeriodProvider),
            LiveFailures::silent);
    }};

std::optional<Contact> matchDialed(const QList<Contact> &contacts, const QString &typed)
{
    if (typed.size() < 2) {
        return std::nullopt;
    }
    // List order decides, not the kind of match: an earlier contact whose number contains the text
    // wins over a later one whose extension starts with it.
    for (const Contact &contact : contacts) {
        if (contact.extension.startsWith(typed)) {
            return contact;
        }
        QString digits;
        for (const QChar c : contact.number) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                digits.append(c);
            }
        }
        // "+1 (555) 010-2030" becomes "15550102030", so typing "5550" finds it. The typed text is
        // not reduced, so "+1" can match only an extension.
        if (digits.contains(typed)) {
            return contact;
        }
    }
    return std::nullopt;
}

} // namespace tervanis
