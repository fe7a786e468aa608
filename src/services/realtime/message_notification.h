#pragma once

#include <QHash>
#include <QString>

#include <functional>

namespace kit {
class ProviderContainer;
}

namespace tervanis {

struct RealtimeEvent;

// One message notification per conversation every 1.5 s, shared by every subscriber and kept for the whole
// process (a sign-out does not reset it).
class NotifyThrottle
{
public:
    static constexpr qint64 minGapMs = 1500;
    static constexpr int pruneAbove = 200;
    static constexpr qint64 pruneOlderThanMs = 60000;

    static NotifyThrottle &instance();

    // True, with the time recorded, unless the conversation passed less than 1.5 s ago.
    bool pass(const QString &conversationId);
    int size() const { return int(m_lastPassed.size()); }

    // Test support: a wall clock in milliseconds since the epoch (none: the system clock), and a clean slate.
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    void reset() { m_lastPassed.clear(); }

private:
    qint64 now() const;

    QHash<QString, qint64> m_lastPassed;
    std::function<qint64()> m_nowMs;
};

// The sound, the in-app alert and the desktop toast of an incoming customer or colleague message (or a new
// conversation). Nothing for the agent's own or automatic messages, for a conversation notified less than 1.5 s
// ago, or with new-message notifications off. Sound and toast are started, not awaited.
void notifyIncomingMessage(kit::ProviderContainer &container, const RealtimeEvent &event);

} // namespace tervanis
