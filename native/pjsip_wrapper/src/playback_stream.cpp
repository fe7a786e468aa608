/*
 * Plays 16-bit mono sound through PulseAudio, turning its asynchronous interface into blocking
 * calls. PulseAudio runs its callbacks on the loop's own thread; most of them just signal, and the
 * methods here hold the loop lock, wait for a signal and then check again what they were waiting
 * for. A stream has to come from open(), which returns it only once context and stream are both
 * ready. When the connection fails, waiting ends and the methods report failure.
 */
#include "playback_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdint>

namespace pjw {

namespace {

// The signal says nothing about what happened, so every waiter must recheck its condition in a
// loop. The 0 means the loop thread does not wait for the waiter to acknowledge.
void wakeLoop(void *loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
}

void onContextState(pa_context *, void *loop)
{
    wakeLoop(loop);
}

void onStreamEvent(pa_stream *, void *loop)
{
    wakeLoop(loop);
}

void onWritable(pa_stream *, size_t, void *loop)
{
    wakeLoop(loop);
}

void onUpdated(pa_stream *, int, void *loop)
{
    wakeLoop(loop);
}

// Unlike the other callbacks, this one is given the counter and not the loop, and wakes nobody.
// The counter is atomic because underruns() reads it without the lock.
void onUnderflow(pa_stream *, void *underruns)
{
    ++*static_cast<std::atomic<int> *>(underruns);
}

} // namespace

std::unique_ptr<PlaybackStream> PlaybackStream::open(
    const std::string &device, int sampleRate, size_t targetBytes, const char *name)
{
    // Owned from the start, so each early return lets the destructor release whatever has been
    // built so far.
    std::unique_ptr<PlaybackStream> stream(new PlaybackStream);
    stream->m_loop = pa_threaded_mainloop_new();
    if (!stream->m_loop) {
        return nullptr;
    }
    stream->m_context = pa_context_new(pa_threaded_mainloop_get_api(stream->m_loop), "Tervanis");
    if (!stream->m_context) {
        return nullptr;
    }
    pa_context_set_state_callback(stream->m_context, onContextState, stream->m_loop);
    if (pa_context_connect(stream->m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        return nullptr;
    }
    // Taken before the loop thread starts, so no state change can slip in between connect()
    // checking the state and waiting; the wait itself releases the lock.
    pa_threaded_mainloop_lock(stream->m_loop);
    const bool opened
        = pa_threaded_mainloop_start(stream->m_loop) >= 0 && stream->connect(device, sampleRate, targetBytes, name);
    // Must come before a failed stream is destroyed: the destructor stops the loop by joining its
    // thread, which would deadlock with the lock still held here.
    pa_threaded_mainloop_unlock(stream->m_loop);
    return opened ? std::move(stream) : nullptr;
}

bool PlaybackStream::connect(const std::string &device, int sampleRate, size_t targetBytes, const char *name)
{
    while (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    const pa_sample_spec spec {PA_SAMPLE_S16LE, uint32_t(sampleRate), 1};
    m_stream = pa_stream_new(m_context, name, &spec, nullptr);
    if (!m_stream) {
        return false;
    }
    pa_stream_set_state_callback(m_stream, onStreamEvent, m_loop);
    pa_stream_set_latency_update_callback(m_stream, onStreamEvent, m_loop);
    pa_stream_set_write_callback(m_stream, onWritable, m_loop);
    pa_stream_set_underflow_callback(m_stream, onUnderflow, &m_underruns);
    pa_buffer_attr attr {};
    attr.maxlength = uint32_t(-1);
    // The only size asked for; a value of -1 in the other fields leaves the choice to the server.
    // At 8000 Hz, 20 ms is 160 samples, so 320 bytes.
    attr.tlength = uint32_t(targetBytes);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    // As the simple API opens it: the server sizes the device's latency to the stream's, and says where it plays.
    const auto flags
        = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    // A null device name selects the server's default output.
    if (pa_stream_connect_playback(m_stream, device.empty() ? nullptr : device.c_str(), &attr, flags, nullptr, nullptr)
        < 0) {
        return false;
    }
    while (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        if (!alive()) {
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    return true;
}

PlaybackStream::~PlaybackStream()
{
    // Stopping first ends the callbacks, so the rest can be released without the lock. Each step
    // is guarded because open() can fail with only part of this built.
    if (m_loop) {
        pa_threaded_mainloop_stop(m_loop);
    }
    if (m_stream) {
        pa_stream_unref(m_stream);
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop) {
        pa_threaded_mainloop_free(m_loop);
    }
}

bool PlaybackStream::alive() const
{
    // The stream is still null while connect() waits for the context, so then the context alone
    // decides.
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
        && (!m_stream || PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)));
}

// Blocks until the server has taken all the bytes or the connection fails. With 640 bytes to write
// and room for 400, it writes 400, waits for room, then writes the other 240.
bool PlaybackStream::write(const void *data, size_t bytes)
{
    pa_threaded_mainloop_lock(m_loop);
    const auto *at = static_cast<const uint8_t *>(data);
    bool ok = alive();
    while (ok && bytes > 0) {
        size_t room = pa_stream_writable_size(m_stream);
        if (room == 0) {
            pa_threaded_mainloop_wait(m_loop);
            ok = alive();
            continue;
        }
        // This is the library's error value; left unchecked, the min below would turn it into a
        // full-sized write.
        if (room == size_t(-1)) {
            ok = false;
            break;
        }
        room = std::min(room, bytes);
        // With no free callback the library copies the data, so the caller may reuse its buffer
        // after this.
        ok = pa_stream_write(m_stream, at, room, nullptr, 0, PA_SEEK_RELATIVE) >= 0;
        at += room;
        bytes -= room;
    }
    pa_threaded_mainloop_unlock(m_loop);
    return ok;
}

int PlaybackStream::latencyMs()
{
    int ms = -1;
    pa_threaded_mainloop_lock(m_loop);
    while (alive()) {
        pa_usec_t total = 0;
        int negative = 0;
        if (pa_stream_get_latency(m_stream, &total, &negative) >= 0) {
            // A negative latency counts as none; otherwise 23500 microseconds gives 23 ms.
            ms = negative ? 0 : int(total / 1000);
            break;
        }
        // Only missing timing data is worth waiting for; other errors leave the result at -1.
        if (pa_context_errno(m_context) != PA_ERR_NODATA) {
            break;
        }
        pa_threaded_mainloop_wait(m_loop); // the first timing the server sends
    }
    pa_threaded_mainloop_unlock(m_loop);
    return ms;
}

int PlaybackStream::bufferedMs()
{
    int ms = -1;
    pa_threaded_mainloop_lock(m_loop);
    // Asks the server for fresh indexes rather than using the last ones received, so this blocks
    // for a round trip.
    pa_operation *update = alive() ? pa_stream_update_timing_info(m_stream, onUpdated, m_loop) : nullptr;
    while (update && pa_operation_get_state(update) == PA_OPERATION_RUNNING && alive()) {
        pa_threaded_mainloop_wait(m_loop);
    }
    // A cancelled request or a lost connection also ends the wait, and then the result stays -1.
    const bool updated = update && pa_operation_get_state(update) == PA_OPERATION_DONE;
    if (update) {
        pa_operation_unref(update);
    }
    const pa_timing_info *timing = updated ? pa_stream_get_timing_info(m_stream) : nullptr;
    if (timing && !timing->write_index_corrupt && !timing->read_index_corrupt) {
        // The read index can pass the write index when the buffer runs dry, hence the floor of 0.
        // At 8000 Hz, 960 bytes ahead is 480 samples, or 60 ms.
        const int64_t bytes = std::max<int64_t>(0, timing->write_index - timing->read_index);
        ms = int(pa_bytes_to_usec(uint64_t(bytes), pa_stream_get_sample_spec(m_stream)) / 1000);
    }
    pa_threaded_mainloop_unlock(m_loop);
    return ms;
}

int PlaybackStream::underruns() const
{
    return m_underruns;
}

} // namespace pjw
