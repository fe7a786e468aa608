#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace pjw {

// Calls run at 8 kHz mono with 20 ms frames (G.711).
constexpr int kSampleRate = 8000;
constexpr int kFrameSamples = 160;
using Frame = std::array<int16_t, kFrameSamples>;

struct AudioDevice
{
    std::string name; // what the user sees; the list is ordered by it
    std::string sourceName; // sound-server name of the capture side, empty when none
    std::string sinkName; // sound-server name of the playback side, empty when none
    int inChannels = 0;
    int outChannels = 0;
};

struct AudioDeviceList
{
    std::vector<AudioDevice> devices;
    int defaultSource = -1; // index into devices of the server's default capture device
};

// Asks the sound server (PulseAudio protocol) for its devices; empty when none answers within a second.
AudioDeviceList listAudioDevices();

// Frames handed from one clock to another: the call's 20 ms clock and a sound device, or the network and the call's
// clock. Every frame held is delay, so the queue keeps what its reader needs and no more. A backlog (the reader
// running at the writer's pace again after a stall, or a burst from the writer) is found within a few reads and given
// up a few frames at a time: quiet ones first, a sounding one only merged into the frame after it so that nothing
// clicks. A smaller surplus (the queue never ran down to its target over a window of reads) is given up a frame at a
// time. A reader that falls behind (a busy machine, a stalled device) loses nothing: the queue grows, up to its cap,
// while it stays behind; one that keeps stalling has its target raised until it has run steadily for a while.
class FrameQueue
{
public:
    FrameQueue(size_t target, int windowReads, size_t cap);

    void push(const Frame &frame);
    // The next frame; false, with silence, when there is none.
    bool pop(Frame &frame);
    size_t size() const { return m_frames.size(); }
    // How many reads each judgement of the surplus spans, from the judgement under way on.
    void setWindowReads(int reads) { m_windowReads = reads; }
    // Whether a reader that stalls again soon after it ran again has frames kept for its next stall (a device's
    // queue does; one read by the call clock does not: the clock's own stalls are a busy machine, not a device).
    void setStallReserve(bool keeps) { m_keepsForStalls = keeps; }
    // Keeps only the newest frames (for a reader that has not started: it starts with what is said now).
    void keepNewest(size_t count);
    void clear();

private:
    struct Held
    {
        Frame frame;
        int level; // mean absolute sample
    };
    // Gives up one frame of the surplus; false when none may go now.
    bool shedOne();
    // A frame of a backlog's silence that may go (SIZE_MAX: none).
    size_t pauseToShorten(int quietLevel) const;

    std::deque<Held> m_frames;
    size_t m_target;
    int m_windowReads;
    size_t m_cap;
    int m_reads = 0;
    size_t m_lowest = SIZE_MAX; // the fewest frames left after a read in this window
    size_t m_surplus = 0; // frames to give up
    int m_waited = 0; // reads since the surplus was found
    long long m_levelSum = 0; // of the frames pushed in this window
    int m_pushes = 0;
    int m_quietLevel = 0; // below this a frame counts as quiet (from the last window)
    size_t m_quietReadsSinceSound = SIZE_MAX; // quiet frames read since the last sounding one (counted up to a few)
    bool m_prompt = false; // the surplus is a backlog: a few frames go per push
    int m_runReads = 0; // reads in a row that left a backlog behind
    int m_runPushes = 0; // pushes since the first of them
    size_t m_runLowest = SIZE_MAX; // the fewest frames they left
    size_t m_reserve = 0; // kept beyond the target for a device that keeps stalling
    int m_sinceBacklog = INT32_MAX; // reads since the last backlog was found
    bool m_keepsForStalls = true;
    int m_unreadPushes = 0; // pushes since the last read
    bool m_stalledAgain = false; // the reader stalled within a second of reads after the last backlog went
};

// Milliseconds between the call's clock and the loudspeaker (the playback queue and the sound server's buffer) of
// the call audio playing now; -1 when none plays.
int playbackDelayMs();
// Since the library loaded: call frames the playback left out to give a backlog back, and the times a playback
// stream ran dry.
int playbackFramesLeftOut();
int playbackUnderruns();

class AudioSource
{
public:
    // What frameAgeMs says besides an age.
    static constexpr int kNoClock = -1; // the source makes its frames when read, or nothing is coming in
    static constexpr int kNotYet = -2; // frames are coming in, but none is there yet

    virtual ~AudioSource() = default;
    // Fills one frame; never blocks (silence when nothing was captured in time).
    virtual void read(Frame &frame) = 0;
    // How long ago the newest captured frame came in (ms), for a reader that wants to read just after frames come.
    virtual int frameAgeMs() const { return kNoClock; }
};

class AudioSink
{
public:
    virtual ~AudioSink() = default;
    virtual void write(const Frame &frame) = 0;
};

// spec: "tone:<Hz>", "file:<path>", "silence", or empty for the sound server's device (empty device = default).
std::unique_ptr<AudioSource> makeAudioSource(const std::string &spec, const std::string &device);
// spec: "null", "file:<path>", or empty for the sound server's device.
std::unique_ptr<AudioSink> makeAudioSink(const std::string &spec, const std::string &device);

} // namespace pjw
