#pragma once

#include <array>
#include <cstdint>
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

class AudioSource
{
public:
    virtual ~AudioSource() = default;
    // Fills one frame; never blocks (silence when nothing was captured in time).
    virtual void read(Frame &frame) = 0;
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
