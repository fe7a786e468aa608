#include "owned_sleep.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace kit {

namespace {

struct OwnedSleepState
{
    std::coroutine_handle<> handle;
    QTimer timer;
    QMetaObject::Connection ownerGone;
    bool elapsed = false;
    bool ended = false;

    // A frame dropped while it waits must not be called back by the owner's end.
    ~OwnedSleepState() { QObject::disconnect(ownerGone); }

    void end(bool timedOut)
    {
        if (ended) {
            return;
        }
        ended = true;
        elapsed = timedOut;
        timer.stop();
        QObject::disconnect(ownerGone);
        handle.resume();
    }
};

// Holds plain pointers: GCC 12 may destroy an awaiter temporary twice, which must cost nothing.
struct OwnedSleepWake
{
    OwnedSleepState *state;
    QObject *owner;
    std::chrono::milliseconds delay;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        state->handle = handle;
        state->timer.setSingleShot(true);
        QObject::connect(&state->timer, &QTimer::timeout, [state = state] { state->end(true); });
        state->ownerGone = QObject::connect(owner, &QObject::destroyed, [state = state] { state->end(false); });
        state->timer.start(delay);
    }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<bool> sleepFor(QObject *owner, std::chrono::milliseconds delay)
{
    const QPointer<QObject> alive(owner);
    if (!alive) {
        co_return false;
    }
    OwnedSleepState state;
    co_await OwnedSleepWake {&state, owner, delay};
    co_return state.elapsed;
}

} // namespace kit
