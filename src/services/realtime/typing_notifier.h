#pragma once

#include "kit/reactive/reactive.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>

class QTimer;

namespace tervanis {

// The conversations whose customer is typing. Each stays in the set until 4 s after its last typing event; every
// change publishes a new set.
class TypingNotifier : public kit::Notifier<QSet<QString>>
{
public:
    static constexpr std::chrono::milliseconds defaultHold {4000};

    explicit TypingNotifier(std::chrono::milliseconds hold = defaultHold);
    ~TypingNotifier() override;

    QSet<QString> build(kit::Ref &ref) override;

    // An empty id is ignored.
    void markTyping(const QString &conversationId);

private:
    void expire(const QString &conversationId);
    void cancelTimers();

    std::chrono::milliseconds m_hold;
    QHash<QString, QTimer *> m_timers; // owned
};

extern const kit::NotifierProvider<TypingNotifier> typingConversationsProvider;

} // namespace tervanis
