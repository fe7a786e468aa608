#include "kit/audio/sound_server.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <memory>

namespace kit {

namespace {

struct Listing
{
    QList<SoundServerDevice> sources;
    QList<SoundServerDevice> sinks;
    int pending = 0;
};

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

void onSource(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    if (eol) {
        --listing->pending;
        return;
    }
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
// lowers `pending`. Kept apart so the sanitizer suppression for libpulse's recycled request records
// (scripts/lsan-suppressions.txt) can name this call alone.
void requestDeviceLists(pa_context *context, Listing &listing)
{
    listing.pending = 2;
    pa_operation_unref(pa_context_get_source_info_list(context, onSource, &listing));
    pa_operation_unref(pa_context_get_sink_info_list(context, onSink, &listing));
}

enum class Failure { none, unavailable, timeout };

struct Outcome
{
    Failure failure = Failure::none;
    QList<SoundServerDevice> devices;
};

// Blocking: one private main loop, polled until the answer or the deadline.
Outcome listBlocking(std::chrono::milliseconds timeout)
{
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop) {
        outcome.failure = Failure::unavailable;
        return outcome;
    }
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "tervanis-devices");
    auto iterate = [&] {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // At most 20 ms per wait, so the deadline is checked often.
        pa_mainloop_prepare(loop, 20000);
        return pa_mainloop_poll(loop) >= 0 && pa_mainloop_dispatch(loop) >= 0;
    };
    Listing listing;
    outcome.failure = Failure::timeout;
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        outcome.failure = Failure::unavailable;
    } else {
        bool ready = false;
        while (iterate()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                outcome.failure = Failure::unavailable;
                break;
            }
        }
        if (ready) {
            requestDeviceLists(context, listing);
            while (listing.pending > 0 && iterate()) {
            }
            if (listing.pending <= 0) {
                outcome.failure = Failure::none;
            }
        }
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    if (outcome.failure == Failure::none) {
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
    QThread *thread = QThread::create([promise, timeout] {
        promise->start();
        promise->addResult(listBlocking(timeout));
        promise->finish();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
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
