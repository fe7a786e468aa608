#include "audio_io.h"

#include "playback_stream.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace pjw {

namespace {

constexpr int kFrameMs = kFrameSamples * 1000 / kSampleRate;

// One capture or playback end as the sound server lists it.
struct ListedEnd
{
    std::string serverName;
    std::string description;
    int channels = 0;
};

struct ListingState
{
    bool failed = false;
    int pending = 0;
    std::string defaultSourceName;
    std::vector<ListedEnd> sources;
    std::vector<ListedEnd> sinks;
};

void onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *state = static_cast<ListingState *>(userdata);
    if (eol) {
        --state->pending;
        return;
    }
    // Monitors of playback devices are not microphones.
    if (!info || info->monitor_of_sink != PA_INVALID_INDEX) {
        return;
    }
    state->sources.push_back(
        {info->name, info->description ? info->description : info->name, int(info->channel_map.channels)});
}

void onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    auto *state = static_cast<ListingState *>(userdata);
    if (eol) {
        --state->pending;
        return;
    }
    if (!info) {
        return;
    }
    state->sinks.push_back(
        {info->name, info->description ? info->description : info->name, int(info->channel_map.channels)});
}

void onServerInfo(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *state = static_cast<ListingState *>(userdata);
    if (info && info->default_source_name) {
        state->defaultSourceName = info->default_source_name;
    }
    --state->pending;
}

// One device per sound-server end, a capture end and a playback end of one description (a headset's microphone
// and earphones) sharing a device: within a description, the n-th source by server name goes with the n-th sink.
// Every end keeps a device of its own, so two identical headsets are two devices; the second takes the description
// followed by " (2)", the third " (3)" and so on (a text another device already carries is skipped).
AudioDeviceList pairDevices(
    std::vector<ListedEnd> sources, std::vector<ListedEnd> sinks, const std::string &defaultSourceName)
{
    const auto byServerName = [](const ListedEnd &a, const ListedEnd &b) { return a.serverName < b.serverName; };
    std::sort(sources.begin(), sources.end(), byServerName);
    std::sort(sinks.begin(), sinks.end(), byServerName);
    std::set<std::string> carried;
    std::map<std::string, std::pair<std::vector<const ListedEnd *>, std::vector<const ListedEnd *>>> byDescription;
    for (const ListedEnd &source : sources) {
        carried.insert(source.description);
        byDescription[source.description].first.push_back(&source);
    }
    for (const ListedEnd &sink : sinks) {
        carried.insert(sink.description);
        byDescription[sink.description].second.push_back(&sink);
    }
    AudioDeviceList result;
    for (const auto &[description, ends] : byDescription) {
        const auto &[groupSources, groupSinks] = ends;
        int number = 1;
        for (size_t i = 0; i < std::max(groupSources.size(), groupSinks.size()); ++i) {
            AudioDevice device;
            device.name = description;
            if (i > 0) {
                do {
                    device.name = description + " (" + std::to_string(++number) + ")";
                } while (carried.count(device.name));
            }
            if (i < groupSources.size()) {
                device.sourceName = groupSources[i]->serverName;
                device.inChannels = groupSources[i]->channels;
            }
            if (i < groupSinks.size()) {
                device.sinkName = groupSinks[i]->serverName;
                device.outChannels = groupSinks[i]->channels;
            }
            result.devices.push_back(device);
        }
    }
    // Ordered by the sound server's own device name, which stays the same across runs and languages (descriptions
    // do not), so a stored index keeps meaning the same device.
    const auto serverName = [](const AudioDevice &d) { return d.sourceName.empty() ? d.sinkName : d.sourceName; };
    std::sort(result.devices.begin(), result.devices.end(),
        [&](const AudioDevice &a, const AudioDevice &b) { return serverName(a) < serverName(b); });
    for (std::size_t i = 0; i < result.devices.size(); ++i) {
        if (!defaultSourceName.empty() && result.devices[i].sourceName == defaultSourceName) {
            result.defaultSource = int(i);
        }
    }
    return result;
}

} // namespace

AudioDeviceList listAudioDevices()
{
    AudioDeviceList result;
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop) {
        return result;
    }
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "pjsip_wrapper");
    ListingState state;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    auto spin
        = [&] { return std::chrono::steady_clock::now() < deadline && pa_mainloop_iterate(loop, 0, nullptr) >= 0; };
    bool ready = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (spin()) {
            const pa_context_state_t s = pa_context_get_state(context);
            if (s == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(s)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (ready) {
        state.pending = 3;
        pa_operation *operations[] = {pa_context_get_source_info_list(context, onSourceInfo, &state),
            pa_context_get_sink_info_list(context, onSinkInfo, &state),
            pa_context_get_server_info(context, onServerInfo, &state)};
        while (state.pending > 0 && spin()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A question the server has not answered by the deadline is withdrawn: its answer must not reach the
        // state on this stack, and the library keeps what it waits with until it is withdrawn.
        for (pa_operation *operation : operations) {
            if (operation) {
                if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
                    pa_operation_cancel(operation);
                }
                pa_operation_unref(operation);
            }
        }
        if (state.pending <= 0) {
            result = pairDevices(state.sources, state.sinks, state.defaultSourceName);
        }
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return result;
}

namespace {

class SilenceSource : public AudioSource
{
public:
    void read(Frame &frame) override { frame.fill(0); }
};

class ToneSource : public AudioSource
{
public:
    explicit ToneSource(double hz) : m_step(2.0 * M_PI * hz / kSampleRate) { }
    void read(Frame &frame) override
    {
        for (auto &sample : frame) {
            sample = int16_t(8000.0 * std::sin(m_phase));
            m_phase = std::fmod(m_phase + m_step, 2.0 * M_PI);
        }
    }

private:
    double m_step;
    double m_phase = 0.0;
};

class FileSource : public AudioSource
{
public:
    explicit FileSource(const std::string &path)
    {
        if (FILE *file = std::fopen(path.c_str(), "rb")) {
            int16_t sample;
            while (std::fread(&sample, sizeof sample, 1, file) == 1) {
                m_samples.push_back(sample);
            }
            std::fclose(file);
        }
    }
    void read(Frame &frame) override
    {
        for (auto &sample : frame) {
            sample = m_samples.empty() ? 0 : m_samples[m_pos++ % m_samples.size()];
        }
    }

private:
    std::vector<int16_t> m_samples;
    size_t m_pos = 0;
};

class NullSink : public AudioSink
{
public:
    void write(const Frame &) override { }
};

// What the user would hear, written to a file by a thread of its own: the call clock never waits on the disk.
class FileSink : public AudioSink
{
public:
    explicit FileSink(const std::string &path)
    {
        m_thread = std::thread([this, path] {
            FILE *file = std::fopen(path.c_str(), "ab");
            while (true) {
                std::deque<Frame> frames;
                {
                    std::unique_lock lock(m_mutex);
                    m_ready.wait(lock, [this] { return m_stop || !m_frames.empty(); });
                    frames.swap(m_frames);
                    if (frames.empty() && m_stop) {
                        break;
                    }
                }
                for (const Frame &frame : frames) {
                    if (file) {
                        std::fwrite(frame.data(), sizeof(int16_t), frame.size(), file);
                    }
                }
                if (file) {
                    std::fflush(file);
                }
            }
            if (file) {
                std::fclose(file);
            }
        });
    }
    ~FileSink() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_ready.notify_all();
        m_thread.join();
    }
    void write(const Frame &frame) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_frames.push_back(frame);
        }
        m_ready.notify_one();
    }

private:
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Frame> m_frames;
    std::thread m_thread;
};

pa_simple *openCaptureStream(const std::string &device)
{
    const pa_sample_spec spec {PA_SAMPLE_S16LE, kSampleRate, 1};
    pa_buffer_attr attr {};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = sizeof(Frame);
    int error = 0;
    return pa_simple_new(nullptr, "Tervanis", PA_STREAM_RECORD, device.empty() ? nullptr : device.c_str(),
        "call capture", &spec, nullptr, &attr, &error);
}

// Two frames in the server's buffer of the playback: what is queued there is heard that much later, and two frames
// cover a clock that wakes a frame late.
constexpr size_t kPlaybackServerFrames = 2;

// A device that goes away in a call (unplugged headset, removed sink) ends its stream; the call carries on with the
// sound server's default device, tried again every so often until one answers.
constexpr auto kReopenPause = std::chrono::milliseconds(250);

// What the capture thread hands the call clock. A microphone does not always deliver a frame every 20 ms: some
// sources hand over their sound in large blocks (PulseAudio's sine source two seconds at a time, a busy sound server
// a few hundred milliseconds), so the queue holds up to three seconds and judges a small surplus over five seconds
// of reads, longer than such a block (a backlog behind frames that come at the clock's pace again goes at once).
// The clock reads a few milliseconds after each frame comes in (frameAgeMs), so it needs no frame in reserve.
constexpr size_t kCaptureTarget = 0;
constexpr int kCaptureWindow = 5 * kSampleRate / kFrameSamples;
// A microphone that delivers a frame every 20 ms (from its first frame, or for five seconds since a pause) is judged
// over a second instead, as playback is: over five seconds a single frame that came a little late hides a surplus
// (a frame the opening of the stream left behind), which would then hold what is said a frame longer for most of a
// call.
constexpr int kSteadyCaptureWindow = kSampleRate / kFrameSamples;
constexpr auto kSteadyCaptureAfter = std::chrono::seconds(5);
constexpr size_t kCaptureCap = 3 * kSampleRate / kFrameSamples;

// Between the call clock and the loudspeaker: the sound server's buffer (two frames, below) is the reserve against a
// late clock, so the queue keeps none of its own; a stall of the device, or of the thread that feeds it, may hold up
// to three seconds, given back once it plays again.
constexpr size_t kPlaybackTarget = 0;
constexpr int kPlaybackWindow = kSampleRate / kFrameSamples;
constexpr size_t kPlaybackCap = 3 * kSampleRate / kFrameSamples;

std::atomic<int> g_playbackDelayMs {-1};
// Since the library loaded: call frames the playback left out to give a backlog back (the queue's and the server
// buffer's), and the times a playback stream ran dry.
std::atomic<int> g_playbackFramesLeftOut {0};
std::atomic<int> g_playbackUnderruns {0};

// The sound server's blocking calls run on a thread of their own; frames cross through the capture queue so the
// call clock never waits for the device.
class PulseSource : public AudioSource
{
public:
    explicit PulseSource(const std::string &device)
    {
        m_thread = std::thread([this, device] {
            std::string wanted = device;
            while (!m_stop) {
                pa_simple *stream = openCaptureStream(wanted);
                while (stream && !m_stop) {
                    Frame frame;
                    if (pa_simple_read(stream, frame.data(), sizeof frame, nullptr) < 0) {
                        break;
                    }
                    std::lock_guard lock(m_mutex);
                    m_frames.push(frame);
                    const auto now = std::chrono::steady_clock::now();
                    if (m_arrived != std::chrono::steady_clock::time_point {}
                        && now - m_arrived > std::chrono::milliseconds(3 * kFrameMs)) {
                        m_blockAt = now; // a pause, or sound handed over in blocks
                    }
                    m_arrived = now;
                }
                if (stream) {
                    pa_simple_free(stream);
                }
                wanted.clear();
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, kReopenPause, [this] { return m_stop.load(); });
            }
        });
    }
    ~PulseSource() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void read(Frame &frame) override
    {
        std::lock_guard lock(m_mutex);
        const bool steady = std::chrono::steady_clock::now() - m_blockAt > kSteadyCaptureAfter;
        m_frames.setWindowReads(steady ? kSteadyCaptureWindow : kCaptureWindow);
        m_frames.pop(frame);
    }
    int frameAgeMs() const override
    {
        std::lock_guard lock(m_mutex);
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_arrived).count();
        if (age > 3 * kFrameMs) {
            return kNoClock; // no device, or one that hands over blocks: nothing to keep pace with
        }
        return m_frames.size() > 0 ? int(age) : kNotYet;
    }

private:
    std::atomic<bool> m_stop {false};
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_arrived {};
    std::chrono::steady_clock::time_point m_blockAt {}; // when frames last came after a pause
    std::condition_variable m_wake;
    FrameQueue m_frames {kCaptureTarget, kCaptureWindow, kCaptureCap};
    std::thread m_thread;
};

constexpr int kQuietFloor = 32; // mean absolute sample of a frame that is silence whatever else is heard

// The mean absolute sample of a frame.
int levelOf(const Frame &frame)
{
    long long sum = 0;
    for (const int16_t sample : frame) {
        sum += std::abs(int(sample));
    }
    return int(sum / long(frame.size()));
}

// What the sound server's buffer of our stream holds, and the queue before it, beyond their usual figure. After the
// server (or the device under it) has stalled, that buffer can go on growing for seconds while the call writes at its
// own even pace, and all of it is heard that much later. The device's own latency (a headset's, a network sink's)
// is left out of the figure: no frame left out shortens it, and it moves on its own. The usual figure comes from
// steady play only: the lowest half-second median over the last five to ten seconds (what a device keeps for good
// becomes usual in that time), where a half second in which the stream ran dry counts for nothing, nor does the
// stream's start. While the playback holds more than half a frame beyond it, a quiet frame is left out now and then,
// so it comes back down without a gap in a sound. Half a frame, not more: a stream whose device stalled comes back
// with the server's buffer filled to the brim, 15 to 20 ms above where it ran before, and the writes that then wait
// for room keep a frame in the queue as well; a steady figure stays within a few ms.
class ServerBacklog
{
public:
    // Whether the frame is left out, given how late it would be heard beyond the device (ms, -1: unknown): what the
    // server's buffer held as it came to be written and what waits behind it. mayGo is false while the queue gives a
    // backlog back itself; underruns counts the times the stream ran dry so far.
    bool leaveOut(const Frame &frame, int lateMs, bool mayGo, int underruns)
    {
        const int level = levelOf(frame);
        // Quiet is judged against the call's own level, so a noisy line still has frames that count as quiet.
        m_meanLevel += (level - m_meanLevel) / 64.0;
        judgeWindow(lateMs, underruns);
        if (++m_writes % kSpanWrites == 0) {
            m_earlierLowest = m_lowest;
            m_lowest = INT32_MAX;
        }
        const int usual = std::min(m_lowest, m_earlierLowest);
        m_over = usual != INT32_MAX && lateMs > usual + kMarginMs ? m_over + 1 : 0;
        if (m_sinceLeftOut < kSettleWrites) {
            ++m_sinceLeftOut;
            return false;
        }
        if (!mayGo || m_over < kOverWrites || level > std::max(kQuietFloor, int(m_meanLevel / 8))) {
            return false;
        }
        m_sinceLeftOut = 0;
        m_over = 0;
        return true;
    }

private:
    void judgeWindow(int lateMs, int underruns)
    {
        if (lateMs >= 0) {
            m_window[m_figures++] = lateMs;
        }
        m_ranDry = m_ranDry || underruns != m_underruns;
        m_underruns = underruns;
        if (++m_windowWrites < kWindowWrites) {
            return;
        }
        // The stream's first half second fills its buffer; the median of a half second passes over a late write.
        if (!m_ranDry && m_started && m_figures > kWindowWrites / 2) {
            std::nth_element(m_window.begin(), m_window.begin() + m_figures / 2, m_window.begin() + m_figures);
            m_lowest = std::min(m_lowest, m_window[m_figures / 2]);
        }
        m_started = true;
        m_ranDry = false;
        m_windowWrites = 0;
        m_figures = 0;
    }

    static constexpr int kMarginMs = kFrameMs / 2;
    static constexpr int kWindowWrites = kSampleRate / kFrameSamples / 2;
    static constexpr int kSpanWrites = 10 * kWindowWrites;
    static constexpr int kOverWrites = 5; // for 100 ms: a figure that is over for a write or two is no backlog
    static constexpr int kSettleWrites = 5; // the server's figure shows a frame left out within about 100 ms
    double m_meanLevel = 0;
    long long m_writes = 0;
    std::array<int, kWindowWrites> m_window {};
    int m_figures = 0;
    int m_windowWrites = 0;
    int m_underruns = 0;
    bool m_ranDry = false;
    bool m_started = false;
    int m_lowest = INT32_MAX;
    int m_earlierLowest = INT32_MAX;
    int m_over = 0;
    int m_sinceLeftOut = kSettleWrites;
};

// Plays what the call clock writes. The stream is written from a thread of its own (its writes block while the
// sound server's buffer is full); until a stream is open nothing plays, so only the newest frame waits for it and
// the call is heard from the moment its device starts, without the backlog of the opening.
class PulseSink : public AudioSink
{
public:
    explicit PulseSink(const std::string &device)
    {
        m_thread = std::thread([this, device] {
            std::string wanted = device;
            std::unique_ptr<PlaybackStream> stream;
            ServerBacklog backlog;
            int countedUnderruns = 0;
            auto retryAt = std::chrono::steady_clock::now();
            int written = 0;
            while (!m_stop) {
                if (!stream && std::chrono::steady_clock::now() >= retryAt) {
                    stream = PlaybackStream::open(
                        wanted, kSampleRate, kPlaybackServerFrames * sizeof(Frame), "call playback");
                    backlog = ServerBacklog();
                    countedUnderruns = 0;
                    if (!stream) {
                        wanted.clear(); // the chosen device is gone: the default one takes over
                        retryAt = std::chrono::steady_clock::now() + kReopenPause;
                    }
                    std::lock_guard lock(m_mutex);
                    m_open = stream != nullptr;
                    m_frames.keepNewest(1);
                }
                Frame frame;
                size_t queued = 0;
                {
                    std::unique_lock lock(m_mutex);
                    m_ready.wait(lock, [this] { return m_stop || m_frames.size() > 0; });
                    if (m_stop) {
                        break;
                    }
                    m_frames.pop(frame);
                    queued = m_frames.size();
                }
                if (!stream) {
                    continue; // no device: nothing would play it
                }
                const int buffered = stream->bufferedMs();
                // A frame waiting behind this one is heard that much later too: after a stall the writes that
                // wait for room in the server's buffer leave one there for good.
                const int late = buffered < 0 ? -1 : buffered + int(queued) * kFrameMs;
                const int underruns = stream->underruns();
                g_playbackUnderruns += underruns - countedUnderruns;
                countedUnderruns = underruns;
                if (backlog.leaveOut(frame, late, queued <= 1, underruns)) {
                    ++g_playbackFramesLeftOut;
                    continue;
                }
                if (!stream->write(frame.data(), sizeof frame)) {
                    stream.reset();
                    g_playbackDelayMs = -1;
                    wanted.clear();
                    retryAt = std::chrono::steady_clock::now();
                    std::lock_guard lock(m_mutex);
                    m_open = false;
                    continue;
                }
                if (++written % 10 == 1) {
                    const int latency = stream->latencyMs();
                    if (latency >= 0) {
                        g_playbackDelayMs = int(queued) * kFrameMs + latency;
                    }
                }
            }
        });
    }
    ~PulseSink() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_ready.notify_all();
        m_thread.join();
        g_playbackDelayMs = -1;
    }
    void write(const Frame &frame) override
    {
        {
            std::lock_guard lock(m_mutex);
            const size_t before = m_frames.size();
            m_frames.push(frame);
            if (!m_open) {
                m_frames.keepNewest(1);
            } else if (m_frames.size() <= before) {
                g_playbackFramesLeftOut += int(before + 1 - m_frames.size());
            }
        }
        m_ready.notify_one();
    }

private:
    bool m_stop = false;
    bool m_open = false;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    FrameQueue m_frames {kPlaybackTarget, kPlaybackWindow, kPlaybackCap};
    std::thread m_thread;
};

} // namespace

namespace {

// A backlog is two frames beyond the target left by six reads in a row (120 ms of the reader running again),
// with the writer's pushes within two of the reads; it goes at up to four frames per push.
constexpr size_t kBacklogFrames = 2;
constexpr int kBacklogReads = 6;
constexpr int kBacklogPaceSlack = 2;
constexpr int kBacklogShedPerPush = 4;
// The last frames of a backlog wait for the next pause (the one after a sound keeps its first 100 ms): up to a second
// of sound without one, then what is left is judged as any surplus.
constexpr int kBacklogPauseReads = kSampleRate / kFrameSamples;
constexpr size_t kKeptPauseFrames = 5; // of a pause after a sound in a backlog: 100 ms
// A reader that stalls (takes nothing for 200 ms of pushes) within a second of reads after the last backlog was
// given back keeps stalling: the queue keeps up to 200 ms for it until it has run for five seconds without a backlog.
// (A backlog found again without a new stall is the rest of the last one, and a sound server that runs again after a
// stall takes its frames a little unevenly for a moment: neither is a reason to keep more.)
constexpr int kStallPushes = 10;
constexpr int kRecurReads = kSampleRate / kFrameSamples;
constexpr int kCalmReads = 5 * kSampleRate / kFrameSamples;
constexpr size_t kMostReserve = 200 * kSampleRate / 1000 / kFrameSamples;

// Two frames become one: the first fades out as the second fades in, so the result starts where the first started
// and ends where the second ended.
void mergeInto(const Frame &earlier, Frame &later)
{
    for (size_t i = 0; i < later.size(); ++i) {
        const float weight = float(i + 1) / float(later.size() + 1);
        later[i] = int16_t(std::lround(earlier[i] * (1.0f - weight) + later[i] * weight));
    }
}

} // namespace

FrameQueue::FrameQueue(size_t target, int windowReads, size_t cap)
    : m_target(target), m_windowReads(windowReads), m_cap(cap)
{
}

void FrameQueue::push(const Frame &frame)
{
    const int level = levelOf(frame);
    m_frames.push_back({frame, level});
    m_levelSum += level;
    ++m_pushes;
    ++m_runPushes;
    if (++m_unreadPushes == kStallPushes && m_sinceBacklog < kRecurReads) {
        m_stalledAgain = true;
    }
    while (m_frames.size() > m_cap) {
        m_frames.pop_front();
    }
    if (m_surplus > 0) {
        ++m_waited;
        for (int shed = 0; shed < (m_prompt ? kBacklogShedPerPush : 1) && m_surplus > 0; ++shed) {
            if (!shedOne()) {
                break;
            }
        }
    }
    if (m_surplus == 0 && m_prompt) {
        m_prompt = false;
        m_sinceBacklog = 0; // given back: from here a new backlog means the device stalled again
    }
}

bool FrameQueue::pop(Frame &frame)
{
    m_unreadPushes = 0;
    const bool got = !m_frames.empty();
    if (got && m_frames.front().level > std::max(kQuietFloor, m_quietLevel)) {
        m_quietReadsSinceSound = 0;
    } else if (m_quietReadsSinceSound < kKeptPauseFrames) {
        ++m_quietReadsSinceSound;
    }
    if (got) {
        frame = m_frames.front().frame;
        m_frames.pop_front();
        m_lowest = std::min(m_lowest, m_frames.size());
    } else {
        frame.fill(0);
        m_lowest = 0;
    }
    // A backlog: several reads in a row left frames well beyond the target while the writer kept the reader's pace
    // (so they are not a block handed over at once and still being read down).
    if (m_sinceBacklog < kCalmReads && ++m_sinceBacklog == kCalmReads) {
        m_reserve = 0; // the device runs steadily again: what was kept for its stalls is surplus now
    }
    const size_t target = m_target + m_reserve;
    if (m_prompt && m_frames.size() <= target) {
        // The reader took the backlog down itself (a device taking what it missed at once): nothing more to give.
        m_surplus = 0;
        m_prompt = false;
        m_sinceBacklog = 0;
    }
    if (got && !m_prompt && m_frames.size() >= target + kBacklogFrames) {
        if (m_runReads == 0) {
            m_runPushes = 0;
            m_runLowest = SIZE_MAX;
        }
        ++m_runReads;
        m_runLowest = std::min(m_runLowest, m_frames.size());
        if (m_runReads >= kBacklogReads) {
            if (std::abs(m_runPushes - (m_runReads - 1)) <= kBacklogPaceSlack) {
                // A device that stalls again soon after it ran again keeps stalling: as much as it held back is
                // kept from now on (up to a limit), rather than given up and then missed at its next stall.
                if (m_stalledAgain && m_keepsForStalls) {
                    m_reserve = std::min(kMostReserve, std::max(m_reserve, m_runLowest - m_target));
                }
                m_stalledAgain = false;
                m_surplus = m_runLowest > m_target + m_reserve ? m_runLowest - m_target - m_reserve : 0;
                m_prompt = true;
                m_waited = 0;
                // The window starts again behind the backlog, so it does not find the same surplus a second time.
                m_reads = 0;
                m_lowest = SIZE_MAX;
            }
            m_runReads = 0;
        }
    } else {
        m_runReads = 0;
    }
    if (++m_reads >= m_windowReads) {
        if (!m_prompt) {
            m_surplus = m_lowest != SIZE_MAX && m_lowest > target ? m_lowest - target : 0;
            m_waited = 0;
        }
        m_quietLevel = m_pushes > 0 ? int(m_levelSum / m_pushes / 8) : 0;
        m_levelSum = 0;
        m_pushes = 0;
        m_reads = 0;
        m_lowest = SIZE_MAX;
    }
    return got;
}

bool FrameQueue::shedOne()
{
    // Right after a push: the reader takes one frame before the next, so more than target + 1 is surplus.
    if (m_frames.size() < m_target + m_reserve + 2) {
        return false;
    }
    const int quietLevel = std::max(kQuietFloor, m_quietLevel);
    if (m_prompt) {
        // A backlog gives up its silence at once, as it is, but a pause after a sound is only shortened, so that it
        // and the next sound stay two; a sound in it (a word said while the device stalled) is played. Only a
        // backlog of sound without such silence is left to the window, as any surplus.
        const size_t pick = pauseToShorten(quietLevel);
        if (pick == SIZE_MAX) {
            if (m_waited >= kBacklogPauseReads) {
                // What is left is judged again over the next window, as any surplus.
                m_prompt = false;
                m_surplus = 0;
            }
            return false;
        }
        m_frames.erase(m_frames.begin() + long(pick));
        --m_surplus;
        m_waited = 0;
        return true;
    }
    // The quietest frame but the newest, which it is merged into.
    size_t pick = 0;
    for (size_t i = 1; i + 1 < m_frames.size(); ++i) {
        if (m_frames[i].level < m_frames[pick].level) {
            pick = i;
        }
    }
    // Silence goes at once, as it is; sound only after waiting for a pause (the less the more delay there is to
    // give up), merged into the frame after it.
    const bool quiet = m_frames[pick].level <= quietLevel;
    const int patience = m_surplus > 25 ? 1 : m_surplus > 5 ? m_windowReads / 5 : m_windowReads;
    if (!quiet && m_waited < patience) {
        return false;
    }
    if (!quiet) {
        Held &next = m_frames[pick + 1];
        mergeInto(m_frames[pick].frame, next.frame);
        next.level = levelOf(next.frame);
    }
    m_frames.erase(m_frames.begin() + long(pick));
    --m_surplus;
    m_waited = 0;
    return true;
}

size_t FrameQueue::pauseToShorten(int quietLevel) const
{
    // Runs of quiet frames, the newest frame aside. The pause after a sound keeps its first kKeptPauseFrames (also
    // one whose sound was read already: those it has played count), whether or not the next sound is in yet.
    size_t keep = m_quietReadsSinceSound < kKeptPauseFrames ? kKeptPauseFrames - m_quietReadsSinceSound : 0;
    size_t runLength = 0;
    for (size_t i = 0; i + 1 < m_frames.size(); ++i) {
        if (m_frames[i].level > quietLevel) {
            keep = kKeptPauseFrames;
            runLength = 0;
            continue;
        }
        if (++runLength > keep) {
            return i;
        }
    }
    return SIZE_MAX;
}

void FrameQueue::keepNewest(size_t count)
{
    while (m_frames.size() > count) {
        m_frames.pop_front();
    }
}

void FrameQueue::clear()
{
    m_frames.clear();
    m_reads = 0;
    m_lowest = SIZE_MAX;
    m_surplus = 0;
    m_prompt = false;
    m_runReads = 0;
    m_reserve = 0;
    m_sinceBacklog = kCalmReads;
    m_unreadPushes = 0;
    m_stalledAgain = false;
    m_quietReadsSinceSound = SIZE_MAX;
    m_levelSum = 0;
    m_pushes = 0;
}

int playbackDelayMs()
{
    return g_playbackDelayMs;
}

int playbackFramesLeftOut()
{
    return g_playbackFramesLeftOut;
}

int playbackUnderruns()
{
    return g_playbackUnderruns;
}

std::unique_ptr<AudioSource> makeAudioSource(const std::string &spec, const std::string &device)
{
    if (spec.rfind("tone:", 0) == 0) {
        return std::make_unique<ToneSource>(std::atof(spec.c_str() + 5));
    }
    if (spec.rfind("file:", 0) == 0) {
        return std::make_unique<FileSource>(spec.substr(5));
    }
    if (!spec.empty()) {
        return std::make_unique<SilenceSource>();
    }
    return std::make_unique<PulseSource>(device);
}

std::unique_ptr<AudioSink> makeAudioSink(const std::string &spec, const std::string &device)
{
    if (spec.rfind("file:", 0) == 0) {
        return std::make_unique<FileSink>(spec.substr(5));
    }
    if (!spec.empty()) {
        return std::make_unique<NullSink>();
    }
    return std::make_unique<PulseSink>(device);
}

} // namespace pjw
