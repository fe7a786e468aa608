/*
 * Keeps a published set of conversation ids in step with one single-shot timer per id. A typing
 * mark adds the id and starts its timer, and the timer's expiry takes both away again. Disposal
 * and destruction cancel the timers that are left.
 */
#include "services/realtime/typing_notifier.h"

#include <QTimer>

namespace tervanis {

TypingNotifier::TypingNotifier(std::chrono::milliseconds hold) : m_hold(hold) { }

TypingNotifier::~TypingNotifier()
{
    cancelTimers();
}

QSet<QString> TypingNotifier::build(kit::Ref &ref)
{
    ref.onDispose([this] { cancelTimers(); });
    return {};
}

void TypingNotifier::markTyping(const QString &conversationId)
{
    if (conversationId.isEmpty()) {
        return;
    }
    QTimer *timer = m_timers.value(conversationId);
    if (!timer) {
        timer = new QTimer();
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, conversationId] { expire(conversationId); });
        m_timers.insert(conversationId, timer);
    }
    // Starting a running timer again extends the hold: with 4 s, marks at 0 s and 3 s expire at 7
    // s. The set is published only when the id is new.
    timer->start(m_hold);
    if (!state().contains(conversationId)) {
        QSet<QString> next = state();
        next.insert(conversationId);
        setState(std::move(next));
    }
}

void TypingNotifier::expire(const QString &conversationId)
{
    // Runs inside the timer's own signal, so the timer goes later.
    if (QTimer *timer = m_timers.take(conversationId)) {
        timer->deleteLater();
    }
    QSet<QString> next = state();
    next.remove(conversationId);
    setState(std::move(next));
}

void TypingNotifier::cancelTimers()
{
    for (QTimer *timer : std::as_const(m_timers)) {
        timer->stop();
        timer->deleteLater();
    }
    m_timers.clear();
}

const kit::NotifierProvider<TypingNotifier> typingConversationsProvider {"typingConversationsProvider"};

} // namespace tervanis
