/*
 * Keeps a graph of computed values: one element per provider, created on first lookup and built
 * when it is read. A build runs under a fresh Ref, and what it watches is recorded on both sides,
 * as the watcher's dependencies and the target's dependents. A change travels through
 * notifyChanged() to the dependents, which rebuild if watched and otherwise turn dirty until the
 * next read, and then to the listeners. Ending a computation kills its Ref, which closes its
 * subscriptions, runs its hooks and wakes its sleepers. Coroutine wake-ups and disposal checks are
 * queued on the event loop, so they run outside the change that caused them.
 */
#include "kit/reactive/provider_container.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kit {

namespace {

template<typename T>
bool containsItem(const std::vector<T> &items, const T &item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

template<typename T>
void eraseItem(std::vector<T> &items, const T &item)
{
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

// Resumes on a later turn of the loop, never inside the change or the disposal that woke the waiter.
void resumeLater(std::coroutine_handle<> handle)
{
    if (auto *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
}

// Hooks and listeners are other people's code: one that throws must not leave the graph half updated.
void runGuarded(const char *provider, const char *what, const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        qWarning().noquote() << "kit::reactive:" << what << "of" << provider << "threw:" << e.what();
    } catch (...) {
        qWarning().noquote() << "kit::reactive:" << what << "of" << provider << "threw";
    }
}

// The providers whose elements pass `keep`, oldest element first (by `sequence`), collected before any of them is
// invalidated: invalidating one may create or drop others.
template<typename Elements, typename Keep, typename Sequence>
std::vector<const ProviderBase *> oldestFirst(const Elements &elements, Keep keep, Sequence sequence)
{
    std::vector<const detail::ElementBase *> kept;
    for (const auto &[provider, element] : elements) {
        if (keep(*element)) {
            kept.push_back(element.get());
        }
    }
    std::sort(kept.begin(), kept.end(), [&sequence](auto *a, auto *b) { return sequence(*a) < sequence(*b); });
    // Providers are returned rather than elements because an element may be freed while the caller
    // works through the list; a provider can be looked up again.
    std::vector<const ProviderBase *> providers;
    for (const detail::ElementBase *element : kept) {
        providers.push_back(&element->provider());
    }
    return providers;
}

} // namespace

namespace detail {

// Owned by the awaiting frame alone; the timer and the wake-up hold it weakly, so a frame that is destroyed
// while it sleeps takes its timer with it and is never resumed.
struct SleepState
{
    std::coroutine_handle<> handle;
    QTimer timer;
    bool done = false;

    // Always on a later turn of the loop: never inside the timer's own signal (the resumed frame may end and
    // delete the timer) and never inside the disposal that dropped the computation.
    static void resumeLater(const std::weak_ptr<SleepState> &weak)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                // The timer and a killed Ref may both queue a wake-up for the same sleep. The
                // first to arrive sets done and the second returns, as a coroutine must not be
                // resumed twice. The locked pointer also keeps the timer alive until this call
                // ends, even if the resumed frame finishes.
                const auto state = weak.lock();
                if (!state || state->done) {
                    return;
                }
                state->done = true;
                state->timer.stop();
                state->handle.resume();
            },
            Qt::QueuedConnection);
    }
};

} // namespace detail

UnimplementedProviderError::UnimplementedProviderError(const char *provider, const QString &message)
    : ProviderError(std::string(provider) + ": " + message.toStdString()), m_provider(provider), m_message(message)
{ }

const char *ProviderCancelled::what() const noexcept
{
    return "provider computation was cancelled";
}

// --- Subscription ---

Subscription::Subscription(std::shared_ptr<detail::Listener> listener) : m_listener(std::move(listener)) { }

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // The element holds the listener too, so overwriting the pointer alone would leave the old
        // listener attached and still called.
        close();
        m_listener = std::move(other.m_listener);
    }
    return *this;
}

Subscription::~Subscription()
{
    close();
}

void Subscription::close()
{
    if (!m_listener) {
        return;
    }
    auto listener = std::move(m_listener);
    detail::ElementBase *element = listener->element;
    // The element clears this pointer when it drops its listeners, so there is nothing left to
    // detach from.
    if (!element) {
        return;
    }
    // Cleared before the erase: a notifyChanged() in progress walks a copy of the list and uses
    // this pointer to skip listeners closed meanwhile.
    listener->element = nullptr;
    eraseItem(element->m_listeners, listener);
    element->container().scheduleDisposeCheck(*element);
}

bool Subscription::isActive() const
{
    return m_listener && m_listener->element;
}

// --- Ref ---

Ref::Ref(PrivateTag, detail::ElementBase *element) : m_element(element) { }

// The check behind most Ref calls. The pointer is null once the computation was killed or its
// element destroyed, so outdated code that still holds the Ref stops with ProviderCancelled at its
// next use.
detail::ElementBase &Ref::owner() const
{
    if (!m_element) {
        throw ProviderCancelled();
    }
    return *m_element;
}

ProviderContainer &Ref::container() const
{
    return owner().container();
}

detail::ElementBase &Ref::watchElement(const ProviderBase &provider)
{
    detail::ElementBase &self = owner();
    detail::ElementBase &target = self.container().elementFor(provider);
    if (&target == &self) {
        throw ProviderError(std::string("a provider cannot watch itself: ") + provider.name());
    }
    // Watching the same provider twice in one build records one edge. Both sides must be updated
    // together: rebuild() compares m_dependencies to find dropped edges, while notifyChanged()
    // follows the dependents.
    if (!containsItem(self.m_dependencies, &target)) {
        self.m_dependencies.push_back(&target);
    }
    target.addDependent(&self);
    return target;
}

void Ref::invalidate(const ProviderBase &provider)
{
    container().invalidate(provider);
}

void Ref::invalidate(const FamilyBase &family)
{
    container().invalidate(family);
}

void Ref::invalidateSelf()
{
    detail::ElementBase &self = owner();
    self.container().invalidate(self.provider());
}

void Ref::onDispose(std::function<void()> hook)
{
    // Called for its check alone: a hook added after kill() would not be run, so the caller gets
    // ProviderCancelled instead.
    owner();
    m_onDispose.push_back(std::move(hook));
}

detail::SleepAwaiter Ref::sleep(std::chrono::milliseconds duration)
{
    return detail::SleepAwaiter {shared_from_this(), duration};
}

detail::SleepAwaiter Ref::untilDropped()
{
    // A negative duration leaves the timer unstarted, so just kill() wakes the sleeper, and
    // await_resume() then throws ProviderCancelled.
    return detail::SleepAwaiter {shared_from_this(), std::chrono::milliseconds(-1)};
}

void Ref::kill()
{
    if (!m_element) {
        return;
    }
    const char *name = m_element->provider().name();
    // Cleared before anything else runs: a hook that reaches back through this Ref finds it dead,
    // and a nested kill() returns at once. The name is read first because it comes from the
    // element.
    m_element = nullptr;
    // Subscriptions close before the hooks run, so a change made by a hook no longer reaches the
    // listeners of this computation. The lists are moved out so that code called from here cannot
    // alter the one being walked.
    auto subscriptions = std::move(m_subscriptions);
    subscriptions.clear();
    auto hooks = std::move(m_onDispose);
    for (const auto &hook : hooks) {
        runGuarded(name, "onDispose", hook);
    }
    auto sleepers = std::move(m_sleepers);
    for (const auto &sleeper : sleepers) {
        detail::SleepState::resumeLater(sleeper);
    }
}

// --- SleepAwaiter ---

namespace detail {

bool SleepAwaiter::await_ready() const noexcept
{
    // With a dead Ref the coroutine does not suspend at all; await_resume() throws straight away.
    return !ref->isAlive();
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    state = std::make_shared<SleepState>();
    state->handle = handle;
    state->timer.setSingleShot(true);
    const std::weak_ptr<SleepState> weak = state;
    QObject::connect(&state->timer, &QTimer::timeout, &state->timer, [weak] { SleepState::resumeLater(weak); });
    auto &sleepers = ref->m_sleepers;
    // Finished sleeps leave expired entries behind. Clearing them here keeps the list short for a
    // computation that sleeps in a loop.
    std::erase_if(sleepers, [](const std::weak_ptr<SleepState> &sleeper) { return sleeper.expired(); });
    sleepers.push_back(weak);
    // Zero still goes through the timer and the event loop.
    if (duration.count() >= 0) {
        state->timer.start(duration);
    }
}

void SleepAwaiter::await_resume() const
{
    if (!ref->isAlive()) {
        throw ProviderCancelled();
    }
}

void ChangeAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    // A change and a drop can both arrive before the queued resume has run. The callbacks share
    // this flag, so that just the first one queues the handle.
    auto resumed = std::make_shared<bool>(false);
    const auto wake = [handle, resumed] {
        if (!*resumed) {
            *resumed = true;
            resumeLater(handle);
        }
    };
    *subscription = container->subscribe(
        container->elementFor(*provider), [wake](const void *, const void *) { wake(); }, wake);
}

void ChangeAwaiter::await_resume() const
{
    // Dropped by a disposal (before or after the change that woke it): the container may be gone.
    if (!subscription->isActive()) {
        throw ProviderCancelled();
    }
}

// --- ElementBase ---

ElementBase::ElementBase(ProviderContainer &container, const ProviderBase &provider)
    : m_container(container), m_provider(provider)
{ }

ElementBase::~ElementBase()
{
    // A suspended coroutine may hold the Ref longer than the element lives; without this pointer
    // it gets ProviderCancelled instead of reaching freed memory.
    if (m_ref) {
        m_ref->m_element = nullptr;
    }
}

void ElementBase::ensureBuilt()
{
    if (!m_built || m_dirty) {
        rebuild();
    }
}

void ElementBase::rethrowIfError() const
{
    if (m_error) {
        std::rethrow_exception(m_error);
    }
}

// Runs the computation again and replaces its set of dependencies. A failure of the build is
// stored through setError() rather than thrown, so a reader meets it in rethrowIfError(); only a
// dependency cycle throws from here directly.
void ElementBase::rebuild()
{
    // If the first build of A reads B and B reads A, ensureBuilt() finds A not yet built and
    // arrives here a second time with m_building set.
    if (m_building) {
        throw ProviderError(std::string("dependency cycle through ") + m_provider.name());
    }
    // The previous computation is ended, hooks included, before the new one starts, so the two do
    // not hold resources side by side.
    killRef();
    std::vector<ElementBase *> oldDependencies = std::move(m_dependencies);
    m_dependencies.clear();
    m_ref = std::make_shared<Ref>(Ref::PrivateTag {}, this);
    m_building = true;
    m_dirty = false;
    std::exception_ptr failure;
    try {
        runBuild(*m_ref);
    } catch (...) {
        // Caught here so that the flags and the edges below are brought up to date before the
        // failure is passed on.
        failure = std::current_exception();
    }
    m_building = false;
    m_built = true;
    // Old edges go after the build, so a dependency that is watched again does not lose its
    // watcher in between. Going from {A, B} to {B, C} removes this element from A alone.
    for (ElementBase *dependency : oldDependencies) {
        if (!containsItem(m_dependencies, dependency)) {
            dependency->removeDependent(this);
        }
    }
    if (failure) {
        setError(failure);
    } else {
        commitBuild();
    }
}

// With watchers the value is recomputed; without them it is marked dirty and left for
// ensureBuilt(). Only an explicit request ends the running computation early and lets
// deferRestart() put off the rebuild.
void ElementBase::invalidate(bool explicitly)
{
    if (hasWatchers()) {
        if (explicitly) {
            // The computation under way is outdated either way; its dependencies stay, so nothing it
            // watches is dropped while the restart waits.
            killRef();
            if (deferRestart()) {
                return;
            }
        }
        rebuild();
    } else {
        killRef();
        m_dirty = true;
        // Recomputed only when next read, it watches nothing until then: what it was computed from is no longer
        // kept up to date for its sake.
        for (ElementBase *dependency : std::exchange(m_dependencies, {})) {
            dependency->removeDependent(this);
        }
    }
}

void ElementBase::dependencyChanged()
{
    if (m_building) {
        return; // it is reading the new value right now
    }
    invalidate();
}

void ElementBase::killRef()
{
    if (m_ref) {
        auto ref = std::move(m_ref);
        ref->kill();
    }
}

void ElementBase::setError(std::exception_ptr error)
{
    if (error && error == m_error) {
        return; // the same failure passed on again (a dependency cycle does this): not a change
    }
    // A null error clears the stored failure without notifying anyone.
    m_error = std::move(error);
    if (m_error) {
        notifyChanged(nullptr, nullptr);
    }
}

void ElementBase::notifyChanged(const void *previous, const void *next)
{
    // A rebuilding dependent may add or remove edges, so a copy is walked. The set is asked by
    // address before the pointer is followed, which skips a dependent that was removed in the
    // meantime.
    const auto dependents = m_dependents;
    for (ElementBase *dependent : dependents) {
        if (m_dependentSet.count(dependent)) {
            dependent->dependencyChanged();
        }
    }
    // setError() passes null for both values: dependents recompute on a failure, but listeners,
    // which take an old and a new value, are not called.
    if (!previous || !next) {
        return;
    }
    // The copied shared pointers keep a listener alive even if its own callback closes the
    // subscription. Listeners come after the dependents, so they see a graph that has already
    // reacted.
    const auto listeners = m_listeners;
    for (const auto &listener : listeners) {
        if (listener->element == this) {
            runGuarded(m_provider.name(), "listener", [&] { listener->onChange(previous, next); });
        }
    }
}

void ElementBase::addDependent(ElementBase *dependent)
{
    // The set answers membership quickly and the vector keeps the order in which dependents are
    // notified; the two must hold the same elements.
    if (m_dependentSet.insert(dependent).second) {
        m_dependents.push_back(dependent);
    }
}

void ElementBase::removeDependent(ElementBase *dependent)
{
    // An element that was not registered changes nothing, so no disposal check is asked for.
    if (m_dependentSet.erase(dependent) == 0) {
        return;
    }
    eraseItem(m_dependents, dependent);
    m_container.scheduleDisposeCheck(*this);
}

void ElementBase::detachAll()
{
    // Each removal may leave the dependency without watchers and queue its own disposal check,
    // which is how disposal spreads down a chain.
    for (ElementBase *dependency : m_dependencies) {
        dependency->removeDependent(this);
    }
    m_dependencies.clear();
    dropListeners();
}

void ElementBase::dropListeners()
{
    auto listeners = std::move(m_listeners);
    m_listeners.clear();
    for (const auto &listener : listeners) {
        // All listeners are detached before the first callback runs. A callback that closes its
        // own or another subscription then finds no element and returns.
        listener->element = nullptr;
    }
    for (const auto &listener : listeners) {
        if (listener->onDropped) {
            runGuarded(m_provider.name(), "listener drop", listener->onDropped);
        }
    }
}

} // namespace detail

// --- ProviderContainer ---

struct ProviderContainer::Private
{
    // Keyed by address, so a provider object must outlive its element and whatever is queued under
    // its pointer.
    std::unordered_map<const ProviderBase *, std::unique_ptr<detail::ElementBase>> elements;
    std::unordered_map<const ProviderBase *, Override::Factory> overrides;
    QObject context; // queued work dies with the container
    // Carries no data: holders of the weak pointer from lifetime() watch it expire.
    std::shared_ptr<const void> alive = std::make_shared<int>(0);
    std::vector<const ProviderBase *> disposeChecks;
    std::unordered_map<const ProviderBase *, std::vector<std::pair<QPointer<QObject>, std::function<void()>>>>
        creationWaiters;
    quint64 nextSequence = 0;
    // Set when dispose() starts and left set; hooks that run during the teardown can then neither
    // create elements nor start rebuilds.
    bool disposing = false;
    bool disposed = false;
};

ProviderContainer::ProviderContainer(std::vector<Override> overrides) : d(std::make_unique<Private>())
{
    for (auto &o : overrides) {
        // When two overrides name the same provider, the later one wins.
        d->overrides[o.target()] = o.factory();
    }
}

ProviderContainer::~ProviderContainer()
{
    // Released before dispose(), so hooks run by the destructor already see the lifetime as
    // expired. A direct dispose() call releases it at its end instead.
    d->alive.reset();
    dispose();
}

std::weak_ptr<const void> ProviderContainer::lifetime() const
{
    return d->alive;
}

detail::ElementBase &ProviderContainer::elementFor(const ProviderBase &provider)
{
    if (auto it = d->elements.find(&provider); it != d->elements.end()) {
        return *it->second;
    }
    // Checked after the lookup: during the teardown a hook can still reach elements that exist,
    // while new ones are refused.
    if (d->disposing || d->disposed) {
        throw ProviderError(std::string("provider container is disposed: ") + provider.name());
    }
    auto o = d->overrides.find(&provider);
    std::unique_ptr<detail::ElementBase> element
        = o != d->overrides.end() ? o->second(*this) : provider.createElement(*this);
    // Numbers elements in order of creation; the map has no order of its own, so oldestFirst() and
    // dispose() sort by this.
    element->m_sequence = d->nextSequence++;
    auto &stored = d->elements[&provider];
    stored = std::move(element);
    // Extracting the entry makes the waiters run once, not again when the provider is disposed and
    // later recreated. A waiter whose context was destroyed is skipped.
    if (auto waiting = d->creationWaiters.extract(&provider)) {
        for (auto &[context, then] : waiting.mapped()) {
            if (context) {
                QMetaObject::invokeMethod(context.data(), std::move(then), Qt::QueuedConnection);
            }
        }
    }
    return *stored;
}

void ProviderContainer::whenCreated(const ProviderBase &provider, QObject *context, std::function<void()> then)
{
    if (d->disposing || d->disposed || !context) {
        return;
    }
    if (contains(provider)) {
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
        return;
    }
    // Kept until elementFor() creates the provider; dispose() discards the waiters still left.
    d->creationWaiters[&provider].emplace_back(context, std::move(then));
}

detail::ElementBase *ProviderContainer::existingElement(const ProviderBase &provider) const
{
    auto it = d->elements.find(&provider);
    return it == d->elements.end() ? nullptr : it->second.get();
}

int ProviderContainer::elementCount() const
{
    return int(d->elements.size());
}

Subscription ProviderContainer::subscribe(detail::ElementBase &element,
    std::function<void(const void *, const void *)> onChange, std::function<void()> onDropped)
{
    // Built before the listener is attached, so the result of this build is not reported to it as
    // a change.
    element.ensureBuilt();
    auto listener = std::make_shared<detail::Listener>();
    listener->element = &element;
    listener->onChange = std::move(onChange);
    listener->onDropped = std::move(onDropped);
    element.m_listeners.push_back(listener);
    return Subscription(std::move(listener));
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    if (d->disposing || d->disposed) {
        return;
    }
    detail::ElementBase *element = existingElement(provider);
    // Nothing was computed yet, so there is nothing to redo; a later read creates the element.
    if (!element) {
        return;
    }
    if (element->isBuilding()) {
        // Invalidated from inside its own build: start over once this build is done.
        QMetaObject::invokeMethod(
            &d->context, [this, &provider] { invalidate(provider); }, Qt::QueuedConnection);
        return;
    }
    element->invalidate(true);
}

void ProviderContainer::invalidate(const FamilyBase &family)
{
    const auto member = [&family](const detail::ElementBase &element) { return element.provider().family() == &family; };
    for (const ProviderBase *provider :
        oldestFirst(d->elements, member, [](const detail::ElementBase &e) { return e.m_sequence; })) {
        invalidate(*provider);
    }
}

void ProviderContainer::reloadFailed()
{
    if (d->disposing || d->disposed) {
        return;
    }
    const auto failed = [](const detail::ElementBase &element) { return element.holdsFailure(); };
    // A loader usually comes before those built from it, whose failure its reload may already clear.
    for (const ProviderBase *provider :
        oldestFirst(d->elements, failed, [](const detail::ElementBase &e) { return e.m_sequence; })) {
        // Looked up afresh each time: an earlier reload in this loop may have removed the element
        // or already rebuilt it without a failure.
        detail::ElementBase *element = existingElement(*provider);
        if (element && element->holdsFailure()) {
            invalidate(*provider);
        }
    }
}

void ProviderContainer::scheduleDisposeCheck(detail::ElementBase &element)
{
    if (!element.provider().isAutoDispose() || element.hasWatchers() || d->disposing || d->disposed) {
        return;
    }
    // Deferred so a view that stops and starts watching in one go (a rebuild) keeps the same element.
    const bool queued = !d->disposeChecks.empty();
    d->disposeChecks.push_back(&element.provider());
    // One queued call handles the whole list, so just the first entry posts it.
    if (queued) {
        return;
    }
    QMetaObject::invokeMethod(
        &d->context,
        [this] {
            // Disposing an element can add its dependencies to disposeChecks. With the list moved
            // out they go to a new queued pass: if A watches B and B watches C, with all three
            // auto-disposed and otherwise unwatched, A goes in this pass, B in the next and C in
            // the one after.
            auto checks = std::move(d->disposeChecks);
            d->disposeChecks.clear();
            for (const ProviderBase *provider : checks) {
                detail::ElementBase *e = existingElement(*provider);
                // Asked again because the element may have gained a watcher since it was queued. A
                // provider listed twice has no element left the second time.
                if (e && !e->hasWatchers()) {
                    disposeElement(*e);
                }
            }
        },
        Qt::QueuedConnection);
}

void ProviderContainer::disposeElement(detail::ElementBase &element)
{
    // Taken first, as the key is still needed after the hooks have run and the erase destroys the
    // element. Hooks run before the edges are cut, while the dependencies are still held.
    const ProviderBase *provider = &element.provider();
    element.killRef();
    element.detachAll();
    d->elements.erase(provider);
}

void ProviderContainer::dispose()
{
    if (d->disposing || d->disposed) {
        return;
    }
    d->disposing = true;
    d->creationWaiters.clear();
    std::vector<detail::ElementBase *> all;
    for (const auto &[provider, element] : d->elements) {
        all.push_back(element.get());
    }
    std::sort(all.begin(), all.end(), [](auto *a, auto *b) { return a->m_sequence < b->m_sequence; });

    // Dependents go before what they depend on: a service's hook may still use what it was built from.
    std::vector<detail::ElementBase *> order;
    std::unordered_set<detail::ElementBase *> seen;
    // Depth first: an element is added to order after its dependents. If B (sequence 0) watches A
    // (sequence 1), the loop below starts at A, descends to B and yields B, A. The seen set stops
    // repeats and would also end a cycle.
    std::function<void(detail::ElementBase *)> visit = [&](detail::ElementBase *e) {
        if (!seen.insert(e).second) {
            return;
        }
        auto dependents = e->m_dependents;
        std::sort(dependents.begin(), dependents.end(), [](auto *a, auto *b) { return a->m_sequence > b->m_sequence; });
        for (auto *dependent : dependents) {
            visit(dependent);
        }
        order.push_back(e);
    };
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        visit(*it);
    }
    // Hooks and drop callbacks run in two full passes while every element is still allocated, so
    // they can follow pointers to one another; the memory is freed afterwards.
    for (auto *element : order) {
        element->killRef();
    }
    for (auto *element : order) {
        element->dropListeners();
    }
    d->elements.clear();
    d->disposeChecks.clear();
    d->disposed = true;
    d->alive.reset();
}

bool ProviderContainer::isDisposed() const
{
    return d->disposed;
}

} // namespace kit
