/*
 * Hands events to listeners through a hub that the stream and the queued deliveries keep alive
 * together. add() and close() only note who is listening and queue the work; the callbacks run
 * later from the application's event loop. Subscriptions hold the hub weakly, so they may outlive
 * the stream. close() refuses new events and listeners at once, yet leaves the current listeners
 * registered until its queued turn, so events added before it still arrive.
 */
#include "realtime_event_stream.h"

#include "services/observability/crash_reporter.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>

#include <map>

namespace tervanis {

namespace detail {

struct RealtimeEventHub
{
    struct Listener
    {
        RealtimeEventStream::OnEvent onEvent;
        RealtimeEventStream::OnDone onDone;
    };

    std::map<quint64, Listener> listeners;
    // Ids start at 1 because 0 marks a subscription without a listener. They are not reused, so a
    // queued delivery cannot reach a listener registered after it was queued.
    quint64 nextId = 1;
    bool closed = false;

    QList<quint64> ids() const
    {
        QList<quint64> out;
        out.reserve(qsizetype(listeners.size()));
        for (const auto &entry : listeners) {
            out.append(entry.first);
        }
        return out;
    }
};

} // namespace detail

namespace {

// Runs on a later turn of the event loop. The hub is shared so that delivery survives the stream's owner
// being destroyed right after it closed the stream.
void later(std::function<void()> work)
{
    // Calls queued to the same receiver run in the order they were posted, which is what puts the
    // end of a stream after its last event.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// A failing listener must neither reach the event loop nor keep the others from their events.
void runGuarded(const std::function<void()> &call)
{
    try {
        call();
    } catch (...) {
        CrashReporter::logException(QStringLiteral("RealtimeService.events"), std::current_exception());
    }
}

} // namespace

RealtimeEventStream::Subscription::Subscription(std::weak_ptr<detail::RealtimeEventHub> hub, quint64 id)
    : m_hub(std::move(hub)), m_id(id)
{ }

RealtimeEventStream::Subscription::~Subscription()
{
    cancel();
}

RealtimeEventStream::Subscription::Subscription(Subscription &&other) noexcept
    : m_hub(std::move(other.m_hub)), m_id(std::exchange(other.m_id, 0))
{ }

RealtimeEventStream::Subscription &RealtimeEventStream::Subscription::operator=(Subscription &&other) noexcept
{
    // Moving a subscription onto itself must change nothing; without this test, cancel() would end
    // the very listening that is being kept.
    if (this != &other) {
        cancel();
        m_hub = std::move(other.m_hub);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void RealtimeEventStream::Subscription::cancel()
{
    // Cancelling twice, or after the stream has ended or its hub is gone, does nothing: erasing an
    // absent id has no effect.
    if (const auto hub = m_hub.lock()) {
        hub->listeners.erase(m_id);
    }
    m_hub.reset();
    m_id = 0;
}

bool RealtimeEventStream::Subscription::isActive() const
{
    const auto hub = m_hub.lock();
    return hub && hub->listeners.count(m_id) > 0;
}

RealtimeEventStream::RealtimeEventStream() : m_hub(std::make_shared<detail::RealtimeEventHub>()) { }

RealtimeEventStream::~RealtimeEventStream() = default;

RealtimeEventStream::Subscription RealtimeEventStream::listen(OnEvent onEvent, OnDone onDone)
{
    if (m_hub->closed) {
        if (onDone) {
            later([onDone = std::move(onDone)] { runGuarded(onDone); });
        }
        return {};
    }
    const quint64 id = m_hub->nextId++;
    m_hub->listeners.emplace(id, detail::RealtimeEventHub::Listener {std::move(onEvent), std::move(onDone)});
    return Subscription(m_hub, id);
}

void RealtimeEventStream::add(const RealtimeEvent &event)
{
    if (m_hub->closed || m_hub->listeners.empty()) {
        return;
    }
    later([hub = m_hub, ids = m_hub->ids(), event] {
        for (const quint64 id : ids) {
            // Looked up afresh each time: a listener may cancel itself or another one while handling.
            const auto found = hub->listeners.find(id);
            if (found == hub->listeners.end() || !found->second.onEvent) {
                continue;
            }
            // Called through a copy, because a listener that cancels itself erases the stored
            // function while it is running.
            const auto onEvent = found->second.onEvent;
            runGuarded([&] { onEvent(event); });
        }
    });
}

void RealtimeEventStream::close()
{
    if (m_hub->closed) {
        return;
    }
    m_hub->closed = true;
    later([hub = m_hub, ids = m_hub->ids()] {
        for (const quint64 id : ids) {
            const auto found = hub->listeners.find(id);
            if (found == hub->listeners.end()) {
                continue;
            }
            const auto onDone = found->second.onDone;
            // Erased before onDone runs, so the subscription already reads as inactive inside it.
            hub->listeners.erase(found);
            if (onDone) {
                runGuarded(onDone);
            }
        }
    });
}

bool RealtimeEventStream::isClosed() const
{
    return m_hub->closed;
}

int RealtimeEventStream::listenerCount() const
{
    return int(m_hub->listeners.size());
}

} // namespace tervanis
