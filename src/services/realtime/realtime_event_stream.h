#pragma once

#include "services/realtime/realtime_event.h"

#include <functional>
#include <memory>

namespace tervanis {

namespace detail {
struct RealtimeEventHub;
}

// A broadcast of realtime events. Each event goes, on a later turn of the event loop, to the listeners that
// were listening when it was added and are still listening at delivery; there is no replay for late
// listeners. close() ends every listener's stream after the events already added.
class RealtimeEventStream
{
public:
    using OnEvent = std::function<void(const RealtimeEvent &event)>;
    using OnDone = std::function<void()>;

    // Listening ends when the subscription is cancelled or destroyed.
    class Subscription
    {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

        void cancel();
        bool isActive() const;

    private:
        friend class RealtimeEventStream;
        Subscription(std::weak_ptr<detail::RealtimeEventHub> hub, quint64 id);

        std::weak_ptr<detail::RealtimeEventHub> m_hub;
        quint64 m_id = 0;
    };

    RealtimeEventStream();
    ~RealtimeEventStream();
    RealtimeEventStream(const RealtimeEventStream &) = delete;
    RealtimeEventStream &operator=(const RealtimeEventStream &) = delete;

    // On a closed stream onDone follows on a later turn and the subscription is inactive.
    [[nodiscard]] Subscription listen(OnEvent onEvent, OnDone onDone = {});

    void add(const RealtimeEvent &event);
    void close();
    bool isClosed() const;
    int listenerCount() const;

private:
    std::shared_ptr<detail::RealtimeEventHub> m_hub;
};

} // namespace tervanis
