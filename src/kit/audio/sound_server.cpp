/*
 * Lists the sound server's devices on a short-lived worker thread. listSoundServerDevices() starts
 * the thread and awaits its future, while the thread runs listBlocking(), which drives a private
 * libpulse main loop through connecting, requesting and teardown. The list callbacks run inside
 * that loop's dispatch, on the same thread, so Listing needs no lock. Failures leave the thread as
 * an Outcome value and become exceptions only in the coroutine. The table of libpulse functions is
 * shared by the whole process.
 */
#include "kit/audio/sound_server.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <pulse/pulseaudio.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>

namespace kit {

namespace {

// libpulse is opened on the first listing, not linked: it brings its codec libraries with it, and nothing a
// start without a sound device list needs. Only the header's types and inline helpers are used directly.
struct SoundServerPulseApi
{
    // decltype takes the signature from the header without evaluating the name, so these members
    // create no link-time reference to libpulse.
    decltype(&pa_mainloop_new) mainloopNew = nullptr;
    decltype(&pa_mainloop_free) mainloopFree = nullptr;
    decltype(&pa_mainloop_get_api) mainloopGetApi = nullptr;
    decltype(&pa_mainloop_prepare) mainloopPrepare = nullptr;
    decltype(&pa_mainloop_poll) mainloopPoll = nullptr;
    decltype(&pa_mainloop_dispatch) mainloopDispatch = nullptr;
    decltype(&pa_context_new) contextNew = nullptr;
    decltype(&pa_context_connect) contextConnect = nullptr;
    decltype(&pa_context_get_state) contextGetState = nullptr;
    decltype(&pa_context_disconnect) contextDisconnect = nullptr;
    decltype(&pa_context_unref) contextUnref = nullptr;
    decltype(&pa_context_get_source_info_list) contextGetSourceInfoList = nullptr;
    decltype(&pa_context_get_sink_info_list) contextGetSinkInfoList = nullptr;
    decltype(&pa_operation_unref) operationUnref = nullptr;
};

// Function is deduced from the table member, so the cast gets the header's signature. Nothing ties
// the string to that member: the two must be kept matching by hand.
template<typename Function>
bool soundServerResolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Null when the library or one of its functions is missing. Opened once and kept: libpulse keeps process-wide
// state (its free lists) that must outlive every listing.
const SoundServerPulseApi *soundServerPulse()
{
    // The static's initializer runs once even when several listings start together; the others
    // wait for it. A failed load is remembered too, so a null result stays null until the process
    // ends.
    static const SoundServerPulseApi *const api = []() -> const SoundServerPulseApi * {
        // Local: the symbols stay out of the global scope, where a library linking libpulse itself finds its own.
        void *library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!library) {
            return nullptr;
        }
        // Static because the returned pointer refers to it long after this lambda has ended.
        static SoundServerPulseApi pulse;
        // The chain stops at the first missing function and leaves the rest null, which is why an
        // incomplete table is never handed out.
        const bool complete = soundServerResolve(library, "pa_mainloop_new", pulse.mainloopNew)
            && soundServerResolve(library, "pa_mainloop_free", pulse.mainloopFree)
            && soundServerResolve(library, "pa_mainloop_get_api", pulse.mainloopGetApi)
            && soundServerResolve(library, "pa_mainloop_prepare", pulse.mainloopPrepare)
            && soundServerResolve(library, "pa_mainloop_poll", pulse.mainloopPoll)
            && soundServerResolve(library, "pa_mainloop_dispatch", pulse.mainloopDispatch)
            && soundServerResolve(library, "pa_context_new", pulse.contextNew)
            && soundServerResolve(library, "pa_context_connect", pulse.contextConnect)
            && soundServerResolve(library, "pa_context_get_state", pulse.contextGetState)
            && soundServerResolve(library, "pa_context_disconnect", pulse.contextDisconnect)
            && soundServerResolve(library, "pa_context_unref", pulse.contextUnref)
            && soundServerResolve(library, "pa_context_get_source_info_list", pulse.contextGetSourceInfoList)
            && soundServerResolve(library, "pa_context_get_sink_info_list", pulse.contextGetSinkInfoList)
            && soundServerResolve(library, "pa_operation_unref", pulse.operationUnref);
        return complete ? &pulse : nullptr;
    }();
    return api;
}

// Collects the answers of both requests. libpulse holds a pointer to it as userdata, so it must
// stay in place while the loop is still being dispatched.
struct Listing
{
    QList<SoundServerDevice> sources;
    QList<SoundServerDevice> sinks;
    // Lists still awaited: 2 after the requests, 1 after the first eol, 0 when both are complete.
    int pending = 0;
};

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Called once per source and then once more with eol set, where info carries no device. eol is
// negative on an error, which also counts as the end of this list.
void onSource(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    if (eol) {
        --listing->pending;
        return;
    }
    // A monitor source names the sink it records from; a real input has PA_INVALID_INDEX there.
    if (info && info->monitor_of_sink == PA_INVALID_INDEX) {
        listing->sources.append({SoundServerDevice::Direction::source, text(info->name), text(info->description)});
    }
}

void onSink(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    if (eol) {
        --listing->pending;
        return;
    }
    if (info) {
        listing->sinks.append({SoundServerDevice::Direction::sink, text(info->name), text(info->description)});
    }
}

// Asks for both lists and releases the requests at once; each answer ends with an eol callback that
// lowers `pending`.
void requestDeviceLists(const SoundServerPulseApi &pulse, pa_context *context, Listing &listing)
{
    listing.pending = 2;
    pulse.operationUnref(pulse.contextGetSourceInfoList(context, onSource, &listing));
    pulse.operationUnref(pulse.contextGetSinkInfoList(context, onSink, &listing));
}

// Worker-side result codes; the coroutine maps unavailable and timeout to different exception
// types.
enum class Failure { none, unavailable, timeout };

// The devices are filled in only when failure is none; a partial list is dropped.
struct Outcome
{
    Failure failure = Failure::none;
    QList<SoundServerDevice> devices;
};

// Blocking: one private main loop, polled until the answer or the deadline.
Outcome listBlocking(std::chrono::milliseconds timeout)
{
    Outcome outcome;
    // One deadline covers loading the library, connecting and listing: with 5 s in total, a
    // connection that takes 2 s leaves 3 s for the lists. The steady clock keeps it independent of
    // changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const SoundServerPulseApi *api = soundServerPulse();
    if (!api) {
        outcome.failure = Failure::unavailable;
        return outcome;
    }
    const SoundServerPulseApi &pulse = *api;
    pa_mainloop *loop = pulse.mainloopNew();
    if (!loop) {
        outcome.failure = Failure::unavailable;
        return outcome;
    }
    pa_context *context = pulse.contextNew(pulse.mainloopGetApi(loop), "tervanis-devices");
    // Runs one round of the main loop. False means that the deadline has passed or the loop
    // failed, and ends whichever wait is using it.
    auto iterate = [&] {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // At most 20 ms per wait, so the deadline is checked often.
        pulse.mainloopPrepare(loop, 20000);
        return pulse.mainloopPoll(loop) >= 0 && pulse.mainloopDispatch(loop) >= 0;
    };
    Listing listing;
    // The preset verdict: a wait that ends without reaching another one is reported as a timeout.
    outcome.failure = Failure::timeout;
    // NOAUTOSPAWN keeps a mere listing from starting a sound server.
    if (!context || pulse.contextConnect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        outcome.failure = Failure::unavailable;
    } else {
        bool ready = false;
        while (iterate()) {
            const pa_context_state_t state = pulse.contextGetState(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // The states on the way to READY count as good; a failed or terminated context will
            // not become ready, so waiting on would only use up the deadline.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                outcome.failure = Failure::unavailable;
                break;
            }
        }
        if (ready) {
            requestDeviceLists(pulse, context, listing);
            // The work happens in the condition: dispatching runs onSource and onSink, which lower
            // pending.
            while (listing.pending > 0 && iterate()) {
            }
            if (listing.pending <= 0) {
                outcome.failure = Failure::none;
            }
        }
    }
    // The context goes before the loop whose API it was created with. After a timeout requests may
    // still point at listing, but the loop is not dispatched again.
    if (context) {
        pulse.contextDisconnect(context);
        pulse.contextUnref(context);
    }
    pulse.mainloopFree(loop);
    if (outcome.failure == Failure::none) {
        // Sorting the two lists apart keeps the sources first: sources b, a and sinks d, c give a,
        // b, c, d.
        const auto byName = [](const SoundServerDevice &a, const SoundServerDevice &b) { return a.name < b.name; };
        std::sort(listing.sources.begin(), listing.sources.end(), byName);
        std::sort(listing.sinks.begin(), listing.sinks.end(), byName);
        outcome.devices = listing.sources + listing.sinks;
    }
    return outcome;
}

} // namespace

QCoro::Task<QList<SoundServerDevice>> listSoundServerDevices(std::chrono::milliseconds timeout)
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    // The lambda holds its own share of the promise and a copy of the timeout, so the worker does
    // not depend on the coroutine's frame.
    QThread *thread = QThread::create([promise, timeout] {
        promise->start();
        promise->addResult(listBlocking(timeout));
        promise->finish();
    });
    // The thread object belongs to the calling thread, so its deletion is queued there and needs
    // that thread's event loop.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    // Suspends the coroutine instead of blocking the caller; the exceptions below are therefore
    // raised to whoever awaits the task.
    const Outcome outcome = co_await future;
    switch (outcome.failure) {
    case Failure::none:
        break;
    case Failure::unavailable:
        throw SoundServerUnavailable("no sound server answered");
    case Failure::timeout:
        throw std::runtime_error("the sound server did not answer in time");
    }
    co_return outcome.devices;
}

} // namespace kit
