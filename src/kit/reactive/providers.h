#pragma once

#include "kit/reactive/async_value.h"
#include "kit/reactive/provider_container.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <type_traits>

namespace kit {

// Marks a value provider that has no value of its own: start-up must override it.
struct MustOverride
{
    QString message;
};

namespace detail {

template<typename T>
class ValueElement : public Element<T>
{
public:
    ValueElement(ProviderContainer &container, const ProviderBase &provider, std::function<T(Ref &)> build)
        : Element<T>(container, provider), m_build(std::move(build))
    { }

protected:
    void runBuild(Ref &ref) override { this->publish(m_build(ref)); }

private:
    std::function<T(Ref &)> m_build;
};

template<typename T>
class StateElement : public Element<T>
{
public:
    StateElement(ProviderContainer &container, const ProviderBase &provider, std::function<T(Ref &)> initial)
        : Element<T>(container, provider), m_initial(std::move(initial))
    { }

    void set(T value)
    {
        this->ensureBuilt();
        this->publish(std::move(value));
    }

protected:
    void runBuild(Ref &ref) override { this->publish(m_initial(ref)); }

private:
    std::function<T(Ref &)> m_initial;
};

// A loader's or stream's result that failed and is not loading again; the computation itself may have thrown.
template<typename T>
bool failedResult(const std::optional<AsyncValue<T>> &current, bool threw)
{
    return threw || (current && current->hasError() && !current->isLoading());
}

// The loads of one loader element: how many are still out (an outdated one runs to its end even though its
// result is dropped) and whether an invalidation waits for them. Outlives the element when a load does.
struct LoadsInFlight
{
    ElementBase *owner = nullptr;
    int running = 0;
    bool restartWaiting = false;
};

// One load at a time for invalidations: a burst of them while a request is out costs one more load, started
// when the outdated one ends, instead of one each. A changed dependency still restarts at once: the new
// computation asks for something else.
template<typename T>
class FutureElement : public Element<AsyncValue<T>>
{
public:
    FutureElement(ProviderContainer &container, const ProviderBase &provider, std::function<QCoro::Task<T>(Ref &)> load)
        : Element<AsyncValue<T>>(container, provider)
        , m_load(std::move(load))
        , m_loads(std::make_shared<LoadsInFlight>())
    {
        m_loads->owner = this;
    }
    ~FutureElement() override { m_loads->owner = nullptr; }

    bool holdsFailure() const override { return failedResult(this->current(), this->hasError()); }

protected:
    void runBuild(Ref &ref) override
    {
        publishLoading();
        m_loads->restartWaiting = false; // this computation is the newest
        QCoro::Task<T> load = m_load(ref); // may throw: then no load is out
        ++m_loads->running;
        drive(ref.shared_from_this(), m_loads, std::move(load));
    }

    bool deferRestart() override
    {
        if (m_loads->running == 0) {
            return false;
        }
        m_loads->restartWaiting = true;
        publishLoading();
        return true;
    }

private:
    void publishLoading()
    {
        const auto &current = this->current();
        this->publish(current ? current->toLoading() : AsyncValue<T>::loading());
    }

    // Only the computation whose Ref is still current may publish: a newer one has replaced it, or an
    // invalidation has made it outdated.
    static QCoro::Task<> drive(std::shared_ptr<Ref> ref, std::shared_ptr<LoadsInFlight> loads, QCoro::Task<T> task)
    {
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            result = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        --loads->running;
        if (ref->isAlive()) {
            auto &self = static_cast<FutureElement &>(ref->owner());
            if (failure) {
                const auto &current = self.current();
                self.publish(current ? current->withError(failure) : AsyncValue<T>::error(failure));
            } else {
                self.publish(AsyncValue<T>::data(std::move(*result)));
            }
        } else if (loads->running == 0 && loads->restartWaiting && loads->owner) {
            loads->restartWaiting = false;
            ElementBase *owner = loads->owner;
            owner->container().invalidate(owner->provider());
        }
    }

    std::function<QCoro::Task<T>(Ref &)> m_load;
    std::shared_ptr<LoadsInFlight> m_loads;
};

template<typename T>
class StreamElement : public Element<AsyncValue<T>>
{
public:
    StreamElement(ProviderContainer &container, const ProviderBase &provider,
        std::function<QCoro::AsyncGenerator<T>(Ref &)> start)
        : Element<AsyncValue<T>>(container, provider), m_start(std::move(start))
    { }

    bool holdsFailure() const override { return failedResult(this->current(), this->hasError()); }

protected:
    void runBuild(Ref &ref) override
    {
        const auto &current = this->current();
        this->publish(current ? current->toLoading() : AsyncValue<T>::loading());
        drive(ref.shared_from_this(), m_start(ref));
    }

private:
    // The generator is only ever destroyed while it waits at a co_yield: destroying it inside another await
    // would leave that await to resume a dead frame. A cancelled generator ends at its next Ref::sleep.
    static QCoro::Task<> drive(std::shared_ptr<Ref> ref, QCoro::AsyncGenerator<T> generator)
    {
        try {
            auto it = co_await generator.begin();
            while (it != generator.end()) {
                if (!ref->isAlive()) {
                    co_return;
                }
                static_cast<StreamElement &>(ref->owner()).publish(AsyncValue<T>::data(*it));
                if (!ref->isAlive()) {
                    co_return;
                }
                co_await ++it;
            }
        } catch (...) {
            if (ref->isAlive()) {
                auto &self = static_cast<StreamElement &>(ref->owner());
                const auto &current = self.current();
                auto failure = std::current_exception();
                self.publish(current ? current->withError(failure) : AsyncValue<T>::error(failure));
            }
        }
    }

    std::function<QCoro::AsyncGenerator<T>(Ref &)> m_start;
};

} // namespace detail

// Called from a running stream's generator: a failure the stream reports and outlives. The value keeps its data
// and carries the error until the generator's next event clears it. Nothing happens once the stream is cancelled.
template<typename T>
void publishStreamFailure(Ref &ref, std::exception_ptr failure)
{
    if (!ref.isAlive()) {
        return;
    }
    if (auto *element = dynamic_cast<detail::StreamElement<T> *>(&ref.owner())) {
        const auto &current = element->current();
        element->publish(current ? current->withError(std::move(failure)) : AsyncValue<T>::error(std::move(failure)));
    }
}

// A value computed from other providers; recomputed when a watched one changes.
template<typename T>
class Provider : public ProviderBase
{
public:
    using ValueType = T;
    using ElementType = detail::ValueElement<T>;
    using Function = std::function<T(Ref &)>;

    Provider(const char *name, Function build, bool autoDispose = false, const FamilyBase *family = nullptr)
        : ProviderBase(name, autoDispose, family), m_build(std::move(build))
    { }
    Provider(const char *name, MustOverride mustOverride)
        : Provider(name,
            [name, message = mustOverride.message](Ref &) -> T { throw UnimplementedProviderError(name, message); })
    { }

    Override overrideWithValue(T value) const
    {
        return Override(*this, [this, value](ProviderContainer &c) {
            return std::make_unique<ElementType>(c, *this, [value](Ref &) { return value; });
        });
    }
    // Another computation in that container, e.g. one that watches a cell the test controls.
    Override overrideWith(Function build) const
    {
        return Override(*this, [this, build](ProviderContainer &c) {
            return std::make_unique<ElementType>(c, *this, build);
        });
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &c) const override
    {
        return std::make_unique<ElementType>(c, *this, m_build);
    }

private:
    Function m_build;
};

template<typename T>
class AutoDisposeProvider : public Provider<T>
{
public:
    AutoDisposeProvider(const char *name, typename Provider<T>::Function build, const FamilyBase *family = nullptr)
        : Provider<T>(name, std::move(build), true, family)
    { }
};

// A mutable value with an initial value; invalidating it puts the initial value back.
template<typename T>
class StateProvider : public ProviderBase
{
public:
    using ValueType = T;
    using ElementType = detail::StateElement<T>;
    using Function = std::function<T(Ref &)>;

    StateProvider(const char *name, Function initial, bool autoDispose = false)
        : ProviderBase(name, autoDispose, nullptr), m_initial(std::move(initial))
    { }
    StateProvider(const char *name, T initial) : StateProvider(name, [initial](Ref &) { return initial; }) { }

    // The cell starts (and restarts, on invalidation) from this value in that container.
    Override overrideWithValue(T initial) const
    {
        return Override(*this, [this, initial](ProviderContainer &c) {
            return std::make_unique<ElementType>(c, *this, [initial](Ref &) { return initial; });
        });
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &c) const override
    {
        return std::make_unique<ElementType>(c, *this, m_initial);
    }

private:
    Function m_initial;
};

// The result of an asynchronous function, cached until invalidated or until a watched provider changes.
template<typename T>
class FutureProvider : public ProviderBase
{
public:
    using ValueType = AsyncValue<T>;
    using ElementType = detail::FutureElement<T>;
    using Function = std::function<QCoro::Task<T>(Ref &)>;

    FutureProvider(const char *name, Function load, bool autoDispose = false, const FamilyBase *family = nullptr)
        : ProviderBase(name, autoDispose, family), m_load(std::move(load))
    { }

    Override overrideWith(Function load) const
    {
        return Override(
            *this, [this, load](ProviderContainer &c) { return std::make_unique<ElementType>(c, *this, load); });
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &c) const override
    {
        return std::make_unique<ElementType>(c, *this, m_load);
    }

private:
    Function m_load;
};

template<typename T>
class AutoDisposeFutureProvider : public FutureProvider<T>
{
public:
    AutoDisposeFutureProvider(
        const char *name, typename FutureProvider<T>::Function load, const FamilyBase *family = nullptr)
        : FutureProvider<T>(name, std::move(load), true, family)
    { }
};

// The latest event of a generator as data, a thrown error as error, loading until the first event.
// Invalidating it cancels the generator and starts a new one.
template<typename T>
class StreamProvider : public ProviderBase
{
public:
    using ValueType = AsyncValue<T>;
    using ElementType = detail::StreamElement<T>;
    using Function = std::function<QCoro::AsyncGenerator<T>(Ref &)>;

    StreamProvider(const char *name, Function start, bool autoDispose = false, const FamilyBase *family = nullptr)
        : ProviderBase(name, autoDispose, family), m_start(std::move(start))
    { }

    Override overrideWith(Function start) const
    {
        return Override(
            *this, [this, start](ProviderContainer &c) { return std::make_unique<ElementType>(c, *this, start); });
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &c) const override
    {
        return std::make_unique<ElementType>(c, *this, m_start);
    }

private:
    Function m_start;
};

// Cancelled when the last watcher leaves.
template<typename T>
class AutoDisposeStreamProvider : public StreamProvider<T>
{
public:
    AutoDisposeStreamProvider(
        const char *name, typename StreamProvider<T>::Function start, const FamilyBase *family = nullptr)
        : StreamProvider<T>(name, std::move(start), true, family)
    { }
};

// --- Notifiers ---

namespace detail {
template<typename N, typename S>
class NotifierElement;
} // namespace detail

// A state object: build() gives the initial state, its own methods replace it with setState().
template<typename S>
class Notifier
{
public:
    using StateType = S;
    Notifier() = default;
    Notifier(const Notifier &) = delete;
    Notifier &operator=(const Notifier &) = delete;
    virtual ~Notifier() = default;

    virtual S build(Ref &ref) = 0;

    // A token that expires with this notifier (its container's disposal), for its work that resumes after
    // an await.
    std::weak_ptr<const void> lifetime() const { return m_alive; }

    // The current state (the one being built, during build()).
    const S &state() const
    {
        if (m_element->isBuilding()) {
            if (!m_building) {
                throw ProviderError("Notifier::state() read in build() before any setState()");
            }
            return *m_building;
        }
        m_element->ensureBuilt(); // invalidated and not yet rebuilt: rebuild first
        m_element->rethrowIfError();
        return *m_element->current();
    }

protected:
    // Replaces the state; watchers are notified when it differs by its equality.
    void setState(S state)
    {
        if (m_element->isBuilding()) {
            m_building = state;
        } else {
            m_element->ensureBuilt(); // an invalidated notifier starts over before it changes
        }
        m_element->publish(std::move(state));
    }
    // The Ref of the current build: read other providers, register onDispose.
    Ref &ref() const
    {
        if (!m_element->isBuilding()) {
            m_element->ensureBuilt();
        }
        return *m_ref;
    }

private:
    template<typename, typename>
    friend class detail::NotifierElement;
    detail::Element<S> *m_element = nullptr;
    std::shared_ptr<Ref> m_ref;
    std::optional<S> m_building;
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
};

namespace detail {

template<typename N, typename S>
class NotifierElement : public Element<S>
{
public:
    NotifierElement(
        ProviderContainer &container, const ProviderBase &provider, std::function<std::unique_ptr<N>()> create)
        : Element<S>(container, provider), m_create(std::move(create))
    { }

    N &notifier()
    {
        this->ensureBuilt();
        this->rethrowIfError();
        return *m_notifier;
    }

protected:
    void runBuild(Ref &ref) override
    {
        if (!m_notifier) {
            m_notifier = m_create();
            m_notifier->m_element = this;
        }
        m_notifier->m_ref = ref.shared_from_this();
        m_notifier->m_building.reset();
        S initial = m_notifier->build(ref);
        m_notifier->m_building.reset();
        this->publish(std::move(initial));
    }

private:
    std::function<std::unique_ptr<N>()> m_create;
    std::unique_ptr<N> m_notifier;
};

} // namespace detail

// Exposes a Notifier's state as its value; notifier() reaches the object itself.
template<typename N, typename S = typename N::StateType>
class NotifierProvider : public ProviderBase
{
public:
    using ValueType = S;
    using ElementType = detail::NotifierElement<N, S>;
    using Factory = std::function<std::unique_ptr<N>()>;

    explicit NotifierProvider(
        const char *name, Factory create = [] { return std::make_unique<N>(); }, bool autoDispose = false)
        : ProviderBase(name, autoDispose, nullptr), m_create(std::move(create))
    { }

    // Start-up creates the notifier, e.g. with a loaded initial state.
    Override overrideWith(Factory create) const
    {
        return Override(
            *this, [this, create](ProviderContainer &c) { return std::make_unique<ElementType>(c, *this, create); });
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &c) const override
    {
        return std::make_unique<ElementType>(c, *this, m_create);
    }

private:
    Factory m_create;
};

// --- Families ---

// How a family tells its arguments apart.
struct KeyByValue
{
    template<typename A>
    static A key(const A &arg)
    {
        return arg;
    }
};
// Records with the same id share one member (the first value seen is the one the member was built with).
struct KeyById
{
    template<typename A>
    static auto key(const A &arg)
    {
        if constexpr (requires { arg.id; }) {
            return arg.id;
        } else {
            return arg->id;
        }
    }
};
// A pointer-like argument by the object it points to: a record read anew is a new member. The member keeps
// its argument alive, so the address cannot be reused by another object.
struct KeyByIdentity
{
    template<typename A>
    static const void *key(const A &arg)
    {
        return static_cast<const void *>(std::to_address(arg));
    }
};

namespace detail {

// The argument is copied into the frame of the running computation: a computation may outlive the element
// (and the function object) that started it.
template<typename T, typename Arg>
QCoro::Task<T> callWithArgument(std::function<QCoro::Task<T>(Ref &, const Arg &)> function, Arg arg, Ref &ref)
{
    co_return co_await function(ref, arg);
}

template<typename T, typename Arg>
QCoro::AsyncGenerator<T> streamWithArgument(
    std::function<QCoro::AsyncGenerator<T>(Ref &, const Arg &)> function, Arg arg, Ref &ref)
{
    auto generator = function(ref, arg);
    auto it = co_await generator.begin();
    while (it != generator.end()) {
        co_yield *it;
        co_await ++it;
    }
}

template<typename Arg, typename T>
std::function<QCoro::Task<T>(Ref &)> bindArgument(
    const std::function<QCoro::Task<T>(Ref &, const Arg &)> &function, const Arg &arg)
{
    return [function, arg](Ref &ref) { return callWithArgument<T, Arg>(function, arg, ref); };
}

template<typename Arg, typename T>
std::function<QCoro::AsyncGenerator<T>(Ref &)> bindArgument(
    const std::function<QCoro::AsyncGenerator<T>(Ref &, const Arg &)> &function, const Arg &arg)
{
    return [function, arg](Ref &ref) { return streamWithArgument<T, Arg>(function, arg, ref); };
}

template<typename Arg, typename T>
std::function<T(Ref &)> bindArgument(const std::function<T(Ref &, const Arg &)> &function, const Arg &arg)
{
    return [function, arg](Ref &ref) { return function(ref, arg); };
}

} // namespace detail

template<typename Member, typename Arg, typename KeyPolicy, typename Function>
class ProviderFamily : public FamilyBase
{
public:
    using Key = std::decay_t<decltype(KeyPolicy::key(std::declval<const Arg &>()))>;

    ProviderFamily(const char *name, Function function, bool autoDispose = false)
        : FamilyBase(name), m_function(std::move(function)), m_autoDispose(autoDispose)
    { }

    // The member for this argument; the same object for every argument with the same key.
    const Member &operator()(const Arg &arg) const
    {
        Key key = KeyPolicy::key(arg);
        auto it = m_members.find(key);
        if (it == m_members.end()) {
            auto member
                = std::make_unique<Member>(name(), detail::bindArgument<Arg>(m_function, arg), m_autoDispose, this);
            it = m_members.emplace(std::move(key), std::move(member)).first;
        }
        return *it->second;
    }

private:
    Function m_function;
    bool m_autoDispose;
    mutable std::map<Key, std::unique_ptr<Member>> m_members;
};

template<typename T, typename Arg, typename KeyPolicy = KeyByValue>
class FutureProviderFamily
    : public ProviderFamily<FutureProvider<T>, Arg, KeyPolicy, std::function<QCoro::Task<T>(Ref &, const Arg &)>>
{
public:
    FutureProviderFamily(const char *name, std::function<QCoro::Task<T>(Ref &, const Arg &)> load)
        : FutureProviderFamily::ProviderFamily(name, std::move(load), false)
    { }

protected:
    FutureProviderFamily(const char *name, std::function<QCoro::Task<T>(Ref &, const Arg &)> load, bool autoDispose)
        : FutureProviderFamily::ProviderFamily(name, std::move(load), autoDispose)
    { }
};

template<typename T, typename Arg, typename KeyPolicy = KeyByValue>
class AutoDisposeFutureProviderFamily : public FutureProviderFamily<T, Arg, KeyPolicy>
{
public:
    AutoDisposeFutureProviderFamily(const char *name, std::function<QCoro::Task<T>(Ref &, const Arg &)> load)
        : FutureProviderFamily<T, Arg, KeyPolicy>(name, std::move(load), true)
    { }
};

template<typename T, typename Arg, typename KeyPolicy = KeyByValue>
class StreamProviderFamily : public ProviderFamily<StreamProvider<T>, Arg, KeyPolicy,
                                 std::function<QCoro::AsyncGenerator<T>(Ref &, const Arg &)>>
{
public:
    StreamProviderFamily(const char *name, std::function<QCoro::AsyncGenerator<T>(Ref &, const Arg &)> start)
        : StreamProviderFamily::ProviderFamily(name, std::move(start), false)
    { }

protected:
    StreamProviderFamily(
        const char *name, std::function<QCoro::AsyncGenerator<T>(Ref &, const Arg &)> start, bool autoDispose)
        : StreamProviderFamily::ProviderFamily(name, std::move(start), autoDispose)
    { }
};

template<typename T, typename Arg, typename KeyPolicy = KeyByValue>
class AutoDisposeStreamProviderFamily : public StreamProviderFamily<T, Arg, KeyPolicy>
{
public:
    AutoDisposeStreamProviderFamily(const char *name, std::function<QCoro::AsyncGenerator<T>(Ref &, const Arg &)> start)
        : StreamProviderFamily<T, Arg, KeyPolicy>(name, std::move(start), true)
    { }
};

// A family of value providers, e.g. one record picked out of a loaded list by id.
template<typename T, typename Arg, typename KeyPolicy = KeyByValue>
class ValueProviderFamily : public ProviderFamily<Provider<T>, Arg, KeyPolicy, std::function<T(Ref &, const Arg &)>>
{
public:
    ValueProviderFamily(const char *name, std::function<T(Ref &, const Arg &)> build, bool autoDispose = false)
        : ValueProviderFamily::ProviderFamily(name, std::move(build), autoDispose)
    { }
};

} // namespace kit
