#pragma once

#include "kit/reactive/provider_container.h"

#include <QPointer>

#include <functional>
#include <unordered_map>
#include <unordered_set>

class QWidget;

namespace kit {

// Makes a container the one that views find (the application's, or a test's) for its lifetime.
class ProviderScope
{
public:
    explicit ProviderScope(ProviderContainer &container);
    ~ProviderScope();
    ProviderScope(const ProviderScope &) = delete;
    ProviderScope &operator=(const ProviderScope &) = delete;

    static ProviderContainer *current();

private:
    ProviderContainer *m_previous;
};

// A view's access to providers. What refresh() watched in its last run is what the view stays subscribed
// to; a change of any of it schedules one refresh on the next turn of the event loop.
class WidgetRef
{
public:
    WidgetRef(QWidget *owner, ProviderContainer &container, std::function<void()> refresh);
    ~WidgetRef();
    WidgetRef(const WidgetRef &) = delete;
    WidgetRef &operator=(const WidgetRef &) = delete;

    template<typename P>
    typename P::ValueType watch(const P &provider)
    {
        keepWatching(provider);
        return live().read(provider);
    }
    template<typename P>
    typename P::ValueType read(const P &provider)
    {
        return live().read(provider);
    }
    // Calls onChange(previous, next) on changes for as long as the view lives; a second call for the same
    // provider replaces the first (so it can sit in refresh()).
    template<typename P>
    void listen(
        const P &provider, std::function<void(const typename P::ValueType &, const typename P::ValueType &)> onChange)
    {
        m_listens[&provider] = live().listen(provider, std::move(onChange));
    }
    template<typename P>
    auto &notifier(const P &provider)
    {
        return live().notifier(provider);
    }
    template<typename P>
    void set(const P &stateProvider, typename P::ValueType value)
    {
        live().set(stateProvider, std::move(value));
    }
    void invalidate(const ProviderBase &provider) { live().invalidate(provider); }
    void invalidate(const FamilyBase &family) { live().invalidate(family); }
    // Throws ProviderError once the container is gone (a view that outlived its scope).
    ProviderContainer &container() const { return live(); }
    // False once the container is disposed or gone: work resuming after an await checks this with the view.
    bool hasContainer() const { return !m_alive.expired(); }

    // Runs the view's refresh now and drops what it no longer watches.
    void refreshNow();
    void scheduleRefresh();

private:
    void keepWatching(const ProviderBase &provider);
    ProviderContainer &live() const;

    QPointer<QWidget> m_owner;
    ProviderContainer *m_container;
    std::weak_ptr<const void> m_alive;
    std::function<void()> m_refresh;
    std::unordered_map<const ProviderBase *, Subscription> m_watches;
    std::unordered_set<const ProviderBase *> m_watchedThisRun;
    std::unordered_map<const ProviderBase *, Subscription> m_listens;
    bool m_refreshing = false;
    bool m_refreshQueued = false;
};

// The mixin for views: class ContactsCenter : public QWidget, public kit::Consumer. The view builds its
// widgets once, calls startWatching() at the end of its constructor, and updates their content in refresh().
class Consumer
{
public:
    // The container is the current ProviderScope's unless one is given.
    explicit Consumer(QWidget *self, ProviderContainer *container = nullptr);
    virtual ~Consumer();
    Consumer(const Consumer &) = delete;
    Consumer &operator=(const Consumer &) = delete;

    WidgetRef &widgetRef() { return m_ref; }

protected:
    virtual void refresh(WidgetRef &ref) = 0;
    void startWatching() { m_ref.refreshNow(); }

private:
    static ProviderContainer &resolve(ProviderContainer *container);
    WidgetRef m_ref;
};

} // namespace kit
