/*
 * Reruns a view's refresh function when a provider it watched changes. A Consumer picks its
 * container, explicit or from the innermost ProviderScope, and hands it to its WidgetRef. Each
 * watched provider gets one subscription, whose callback queues a refresh on the owner's event
 * loop. After a run completes, subscriptions that run did not use are dropped.
 */
#include "kit/reactive/widget_ref.h"

#include <QDebug>
#include <QMetaObject>
#include <QWidget>

namespace kit {

namespace {
ProviderContainer *s_current = nullptr;
} // namespace

ProviderScope::ProviderScope(ProviderContainer &container) : m_previous(s_current)
{
    s_current = &container;
}

ProviderScope::~ProviderScope()
{
    // Scopes nest, so they must be destroyed in reverse order of creation, or s_current ends up at
    // the wrong container.
    s_current = m_previous;
}

ProviderContainer *ProviderScope::current()
{
    return s_current;
}

WidgetRef::WidgetRef(QWidget *owner, ProviderContainer &container, std::function<void()> refresh)
    : m_owner(owner), m_container(&container), m_alive(container.lifetime()), m_refresh(std::move(refresh))
{ }

WidgetRef::~WidgetRef() = default;

ProviderContainer &WidgetRef::live() const
{
    // m_container is a raw pointer, so the lifetime token is checked before it is dereferenced.
    if (m_alive.expired()) {
        throw ProviderError("the view's provider container is gone");
    }
    return *m_container;
}

void WidgetRef::keepWatching(const ProviderBase &provider)
{
    // Marked before the early return below; otherwise an existing subscription would be erased
    // after this run.
    if (m_refreshing) {
        m_watchedThisRun.insert(&provider);
    }
    if (m_watches.count(&provider)) {
        return;
    }
    ProviderContainer &container = live();
    m_watches[&provider] = container.subscribe(
        container.elementFor(provider), [this](const void *, const void *) { scheduleRefresh(); });
}

void WidgetRef::refreshNow()
{
    // Cleared before the run, so a change reported during it can queue another, and a call already
    // queued finds nothing to do.
    m_refreshQueued = false;
    m_refreshing = true;
    m_watchedThisRun.clear();
    try {
        // A throw skips the pruning below, so earlier subscriptions stay and a later change can
        // still retry the refresh.
        m_refresh();
    } catch (...) {
        m_refreshing = false;
        throw;
    }
    m_refreshing = false;
    // If the last run watched A and B and this one only A, B's entry goes.
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (m_watchedThisRun.count(it->first)) {
            ++it;
        } else {
            it = m_watches.erase(it);
        }
    }
}

void WidgetRef::scheduleRefresh()
{
    if (m_refreshQueued || !m_owner) {
        return;
    }
    m_refreshQueued = true;
    // Several providers changing in one go (a sign-out clears dozens) give the view one refresh.
    QMetaObject::invokeMethod(
        m_owner.data(),
        [this] {
            // A direct refreshNow() has already covered this request.
            if (!m_refreshQueued) {
                return;
            }
            // Nothing may escape into the event loop; a view shows its providers' errors itself.
            try {
                refreshNow();
            } catch (const std::exception &e) {
                qWarning().noquote() << "kit::reactive: refresh of" << m_owner->metaObject()->className()
                                     << "threw:" << e.what();
            }
        },
        Qt::QueuedConnection);
}

Consumer::Consumer(QWidget *self, ProviderContainer *container)
    : m_ref(self, resolve(container), [this] { refresh(m_ref); })
{ }

Consumer::~Consumer() = default;

ProviderContainer &Consumer::resolve(ProviderContainer *container)
{
    if (container) {
        return *container;
    }
    if (ProviderContainer *current = ProviderScope::current()) {
        return *current;
    }
    throw ProviderError("a view was created without a ProviderScope");
}

} // namespace kit
