#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace pjw {

// A blocking playback stream on the sound server that, unlike the simple API, tells what its own buffer holds apart
// from what the device under it keeps, and counts the times it ran dry: a device's own latency (a wireless headset,
// a network sink) is no backlog the call can give back.
class PlaybackStream
{
public:
    // Null when no sound server or no such device answers.
    static std::unique_ptr<PlaybackStream> open(
        const std::string &device, int sampleRate, size_t targetBytes, const char *name);
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream &) = delete;
    PlaybackStream &operator=(const PlaybackStream &) = delete;

    // Waits for room in the server's buffer; false once the stream has failed.
    bool write(const void *data, size_t bytes);
    // From a write now to the loudspeaker (ms), the device's own latency included; -1 when the server has not said.
    int latencyMs();
    // What the server's buffer of this stream holds now, as it says when asked, without the device's own latency
    // (ms; -1 when it does not answer).
    int bufferedMs();
    // Times the server found the stream's buffer empty since it opened.
    int underruns() const;

private:
    PlaybackStream() = default;
    // Under the loop's lock.
    bool connect(const std::string &device, int sampleRate, size_t targetBytes, const char *name);
    bool alive() const;

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::atomic<int> m_underruns {0};
};

} // namespace pjw
