#pragma once

#include "kit/reactive/value_equality.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

class QObject;

namespace kit {

class ProviderContainer;
class Ref;

namespace detail {
class ElementBase;
struct Listener;
} // namespace detail

// Misuse of the container: a dependency cycle, use after disposal.
class ProviderError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Thrown when a provider that must be overridden at start-up is read without its override.
class UnimplementedProviderError : public ProviderError
{
public:
    UnimplementedProviderError(const char *provider, const QString &message);
    const char *provider() const { return m_provider; }
    const QString &message() const { return m_message; }

private:
    const char *m_provider;
    QString m_message;
};

// Thrown into a computation whose provider was rebuilt or disposed (by Ref and its sleep); the result of
// such a computation is dropped anyway, so this only ends it early.
class ProviderCancelled : public std::exception
{
public:
    const char *what() const noexcept override;
};

// A group of providers that differ by an argument; invalidating it invalidates every member.
class FamilyBase
{
public:
    explicit FamilyBase(const char *name) : m_name(name) { }
    FamilyBase(const FamilyBase &) = delete;
    FamilyBase &operator=(const FamilyBase &) = delete;
    virtual ~FamilyBase() = default;
    const char *name() const { return m_name; }

private:
    const char *m_name;
};

// A process-wide provider definition. The container keeps one element per provider, keyed by its address.
class ProviderBase
{
public:
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;
    virtual ~ProviderBase() = default;

    const char *name() const { return m_name; }
    bool isAutoDispose() const { return m_autoDispose; }
    const FamilyBase *family() const { return m_family; }

    virtual std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &container) const = 0;

protected:
    ProviderBase(const char *name, bool autoDispose, const FamilyBase *family)
        : m_name(name), m_autoDispose(autoDispose), m_family(family)
    { }

private:
    const char *m_name;
    bool m_autoDispose;
    const FamilyBase *m_family;
};

// Replaces how one provider is built in one container; made by the providers' overrideWith… functions.
class Override
{
public:
    using Factory = std::function<std::unique_ptr<detail::ElementBase>(ProviderContainer &)>;
    Override(const ProviderBase &target, Factory factory) : m_target(&target), m_factory(std::move(factory)) { }
    const ProviderBase *target() const { return m_target; }
    const Factory &factory() const { return m_factory; }

private:
    const ProviderBase *m_target;
    Factory m_factory;
};

// A listener registration; closing it (or destroying it) removes the listener.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::Listener> listener);
    Subscription(Subscription &&other) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void close();
    bool isActive() const;

private:
    std::shared_ptr<detail::Listener> m_listener;
};

namespace detail {

struct Listener
{
    ElementBase *element = nullptr;
    std::function<void(const void *previous, const void *next)> onChange;
    // Called when the container drops the listener without its subscription closing it (disposal).
    std::function<void()> onDropped;
};

struct SleepState;

// Awaiting Ref::sleep: a timer that ends early, with ProviderCancelled, when the computation is dropped.
// The awaiting frame owns the timer: destroying the frame stops it, and nothing else keeps it alive.
struct SleepAwaiter
{
    std::shared_ptr<Ref> ref;
    std::chrono::milliseconds duration;
    std::shared_ptr<SleepState> state {};
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const;
};

// Awaiting the next change of an element's value (ProviderContainer::readFuture). The subscription keeps
// the provider alive and computing while someone waits; a container disposed meanwhile ends the wait with
// ProviderCancelled, and the waiter then touches nothing of the container.
struct ChangeAwaiter
{
    ProviderContainer *container;
    const ProviderBase *provider;
    Subscription *subscription;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const;
};

// One provider's state in one container: value (in Element<V>), dependency links and listeners.
class ElementBase
{
public:
    ElementBase(ProviderContainer &container, const ProviderBase &provider);
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;
    virtual ~ElementBase();

    const ProviderBase &provider() const { return m_provider; }
    ProviderContainer &container() const { return m_container; }

    void ensureBuilt();
    void rethrowIfError() const;
    bool hasWatchers() const { return !m_dependents.empty() || !m_listeners.empty(); }
    bool isBuilding() const { return m_building; }
    bool isCurrent(const Ref *ref) const { return m_ref.get() == ref; }
    // A result that ended in failure and is not being loaded again (loaders and streams only).
    virtual bool holdsFailure() const { return false; }

protected:
    // Runs the provider's function; a value ready at once goes through Element<V>::publish.
    virtual void runBuild(Ref &ref) = 0;
    // Publishes what runBuild left pending, after the build flag is down (so watchers may read this).
    virtual void commitBuild() = 0;
    // An explicit invalidation of a watched element: true when the element takes care of starting over
    // itself (a loader with a request still out starts the newest one once that request has ended).
    virtual bool deferRestart() { return false; }
    // Called with the changed values; either may be null (no value, or an error).
    void notifyChanged(const void *previous, const void *next);
    void setError(std::exception_ptr error);
    bool hasError() const { return m_error != nullptr; }

private:
    friend class kit::Ref;
    friend class kit::ProviderContainer;
    friend class kit::Subscription;

    void rebuild();
    void invalidate(bool explicitly = false);
    void dependencyChanged();
    void killRef();
    void addDependent(ElementBase *dependent);
    void removeDependent(ElementBase *dependent);
    void detachAll();
    void dropListeners();

    ProviderContainer &m_container;
    const ProviderBase &m_provider;
    std::shared_ptr<Ref> m_ref;
    std::vector<ElementBase *> m_dependencies; // what the current computation watches
    std::vector<ElementBase *> m_dependents; // who watches this, in the order they started
    std::unordered_set<ElementBase *> m_dependentSet;
    std::vector<std::shared_ptr<Listener>> m_listeners;
    std::exception_ptr m_error;
    quint64 m_sequence = 0;
    bool m_built = false;
    bool m_dirty = false;
    bool m_building = false;
};

template<typename V>
class Element : public ElementBase
{
public:
    using ElementBase::ElementBase;

    V read()
    {
        ensureBuilt();
        rethrowIfError();
        if (!m_value) {
            throw ProviderError(std::string("no value yet: ") + provider().name());
        }
        return *m_value;
    }
    const std::optional<V> &current() const { return m_value; }

    // Sets the value now, or when the current build commits if it is running.
    void publish(V value)
    {
        if (isBuilding()) {
            m_pending = std::move(value);
        } else {
            setValue(std::move(value));
        }
    }

protected:
    void commitBuild() override
    {
        if (m_pending) {
            V value = std::move(*m_pending);
            m_pending.reset();
            setValue(std::move(value));
        }
    }

    void setValue(V next)
    {
        if (m_value && !hasError() && valuesEqual(*m_value, next)) {
            return;
        }
        std::optional<V> previous = std::move(m_value);
        m_value = next;
        setError(nullptr);
        notifyChanged(previous ? &*previous : nullptr, &next);
    }

    std::optional<V> m_value;
    std::optional<V> m_pending;
};

} // namespace detail

// What a provider's function gets: access to other providers, with dependencies recorded by watch. One Ref
// lives per computation; once its provider is rebuilt or disposed every call on it throws ProviderCancelled.
class Ref : public std::enable_shared_from_this<Ref>
{
    struct PrivateTag
    {
    };

public:
    Ref(PrivateTag, detail::ElementBase *element);

    // The provider's value, recomputing this one whenever it changes or is invalidated.
    template<typename P>
    typename P::ValueType watch(const P &provider)
    {
        auto &element = static_cast<detail::Element<typename P::ValueType> &>(watchElement(provider));
        return element.read();
    }
    // The provider's value, without a dependency.
    template<typename P>
    typename P::ValueType read(const P &provider);
    // Calls onChange(previous, next) whenever the value changes, never at once; stops with this computation.
    template<typename P>
    void listen(
        const P &provider, std::function<void(const typename P::ValueType &, const typename P::ValueType &)> onChange);
    template<typename P>
    auto &notifier(const P &provider);
    template<typename P>
    void set(const P &stateProvider, typename P::ValueType value);

    void invalidate(const ProviderBase &provider);
    void invalidate(const FamilyBase &family);
    // Recomputes this provider (later, when called while it is still being built).
    void invalidateSelf();
    // Runs when this computation is dropped: on rebuild, on invalidation, on disposal.
    void onDispose(std::function<void()> hook);
    // Waits; ends early with ProviderCancelled once this computation is dropped. Streams wait with this so a
    // cancelled stream starts nothing more.
    detail::SleepAwaiter sleep(std::chrono::milliseconds duration);
    // The data of a loader or stream, awaited: watches it, and while it is loading waits until this
    // computation is dropped (its arrival rebuilds this provider, which then finds it). An error is thrown.
    template<typename P>
    QCoro::Task<typename P::ValueType::DataType> watchFuture(const P &provider);
    // The same, without a dependency.
    template<typename P>
    QCoro::Task<typename P::ValueType::DataType> readFuture(const P &provider);

    bool isAlive() const { return m_element != nullptr; }
    ProviderContainer &container() const;
    detail::ElementBase &owner() const;

private:
    friend class detail::ElementBase;
    friend class Subscription;
    friend struct detail::SleepAwaiter;

    detail::ElementBase &watchElement(const ProviderBase &provider);
    detail::SleepAwaiter untilDropped();
    void kill();

    detail::ElementBase *m_element;
    std::vector<std::function<void()>> m_onDispose;
    std::vector<Subscription> m_subscriptions;
    std::vector<std::weak_ptr<detail::SleepState>> m_sleepers;
};

// Owns every provider's element. Everything happens on the thread that owns the container (the UI thread).
class ProviderContainer
{
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ~ProviderContainer();

    // A token that expires with the container (or its disposal), for work that resumes after an await.
    std::weak_ptr<const void> lifetime() const;
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    template<typename P>
    typename P::ValueType read(const P &provider)
    {
        auto &element = static_cast<detail::Element<typename P::ValueType> &>(elementFor(provider));
        scheduleDisposeCheck(element);
        return element.read();
    }

    // Calls onChange(previous, next) whenever the value changes by its equality, never at once. The
    // subscription keeps the provider alive and computed.
    template<typename P>
    Subscription listen(
        const P &provider, std::function<void(const typename P::ValueType &, const typename P::ValueType &)> onChange)
    {
        using V = typename P::ValueType;
        return subscribe(
            elementFor(provider), [onChange = std::move(onChange)](const void *previous, const void *next) {
                onChange(*static_cast<const V *>(previous), *static_cast<const V *>(next));
            });
    }

    template<typename P>
    auto &notifier(const P &provider)
    {
        return static_cast<typename P::ElementType &>(elementFor(provider)).notifier();
    }

    template<typename P>
    void set(const P &stateProvider, typename P::ValueType value)
    {
        static_cast<typename P::ElementType &>(elementFor(stateProvider)).set(std::move(value));
    }

    // The data of a loader or stream, awaited without a dependency; an error is thrown, and ProviderCancelled
    // when the container is disposed while it waits.
    template<typename P>
    QCoro::Task<typename P::ValueType::DataType> readFuture(const P &provider)
    {
        for (;;) {
            const auto value = read(provider);
            if (!value.isLoading()) {
                if (value.hasError()) {
                    std::rethrow_exception(value.error());
                }
                co_return value.value();
            }
            // The subscription lives here, not in the awaiter: GCC 12 may destroy an awaiter temporary twice.
            Subscription subscription;
            co_await detail::ChangeAwaiter {this, &provider, &subscription};
        }
    }

    // Throws the value away: recomputed now when someone watches it, else at its next read. A state cell
    // goes back to its initial value.
    void invalidate(const ProviderBase &provider);
    // Invalidates every member of the family.
    void invalidate(const FamilyBase &family);
    // Every loader or stream whose result is a failure loads again: now when something watches it, else at its
    // next read. Results that hold data without a failure, or are loading, are left as they are.
    void reloadFailed();

    // Runs every onDispose hook, dependents before what they depend on, and drops every element.
    void dispose();
    bool isDisposed() const;

    // The element of a provider, created on first use (through its override when there is one).
    detail::ElementBase &elementFor(const ProviderBase &provider);
    detail::ElementBase *existingElement(const ProviderBase &provider) const;
    bool contains(const ProviderBase &provider) const { return existingElement(provider) != nullptr; }
    int elementCount() const;
    // Calls `then` on a later turn of the loop once the provider's element exists, made by whoever reads it first
    // (at the next turn when it exists already). Nothing is called once `context` is gone or the container is
    // disposed. For work that follows a costly service without being the one to make it.
    void whenCreated(const ProviderBase &provider, QObject *context, std::function<void()> then);

    Subscription subscribe(detail::ElementBase &element, std::function<void(const void *, const void *)> onChange,
        std::function<void()> onDropped = {});

private:
    friend class detail::ElementBase;
    friend class Subscription;

    void scheduleDisposeCheck(detail::ElementBase &element);
    void disposeElement(detail::ElementBase &element);

    struct Private;
    std::unique_ptr<Private> d;
};

template<typename P>
typename P::ValueType Ref::read(const P &provider)
{
    return container().read(provider);
}

template<typename P>
QCoro::Task<typename P::ValueType::DataType> Ref::watchFuture(const P &provider)
{
    const auto value = watch(provider);
    if (value.isLoading()) {
        co_await untilDropped(); // always throws ProviderCancelled
    }
    if (value.hasError()) {
        std::rethrow_exception(value.error());
    }
    co_return value.value();
}

template<typename P>
QCoro::Task<typename P::ValueType::DataType> Ref::readFuture(const P &provider)
{
    return container().readFuture(provider);
}

template<typename P>
void Ref::listen(
    const P &provider, std::function<void(const typename P::ValueType &, const typename P::ValueType &)> onChange)
{
    auto subscription = container().listen(provider, std::move(onChange));
    m_subscriptions.push_back(std::move(subscription));
}

template<typename P>
auto &Ref::notifier(const P &provider)
{
    return container().notifier(provider);
}

template<typename P>
void Ref::set(const P &stateProvider, typename P::ValueType value)
{
    container().set(stateProvider, std::move(value));
}

// A container reference held across an await: get() is null once the container is gone (a view closed and
// its scope ended while a request was still out).
class WeakContainer
{
public:
    explicit WeakContainer(ProviderContainer &container) : m_container(&container), m_alive(container.lifetime()) { }
    ProviderContainer *get() const { return m_alive.expired() ? nullptr : m_container; }

private:
    ProviderContainer *m_container;
    std::weak_ptr<const void> m_alive;
};

} // namespace kit
