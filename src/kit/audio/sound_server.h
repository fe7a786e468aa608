#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <stdexcept>

namespace kit {

// One device of the sound server (PulseAudio protocol; PipeWire serves it too).
struct SoundServerDevice
{
    enum class Direction { source, sink };

    Direction direction = Direction::sink;
    QString name; // the server's own name, stable across runs ("alsa_output.pci-0000_00_1f.3.analog-stereo")
    QString description; // what the desktop shows; may be empty

    bool operator==(const SoundServerDevice &) const = default;
};

// No sound server answered: none installed, none running, or its socket refused us.
class SoundServerUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The server's sources (monitors of outputs left out) and sinks, sources first, each ordered by name. Only the
// server's introspection is used: no capture or playback stream is opened, so no microphone indicator lights up.
// Runs off the calling thread. Throws SoundServerUnavailable when no server answers, std::runtime_error when
// the listing takes longer than timeout.
QCoro::Task<QList<SoundServerDevice>> listSoundServerDevices(
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace kit
