#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tervanis {

// The call gains: 0 to 2 each, 1.0 leaves the sound as it is.
struct AudioLevels
{
    static constexpr double minGain = 0.0;
    static constexpr double maxGain = 2.0;

    double mic = 1.0;
    double speaker = 1.0;

    // Each given gain replaces its field; both results are limited to 0 to 2.
    AudioLevels copyWith(std::optional<double> newMic, std::optional<double> newSpeaker) const;

    bool operator==(const AudioLevels &) const = default;
};

// "tervanis.audio.levels" = "<mic>,<speaker>". No operation fails.
class AudioLevelsStore
{
public:
    static constexpr auto key = "tervanis.audio.levels";

    QCoro::Task<AudioLevels> load() const;
    QCoro::Task<> save(AudioLevels levels) const;

    static AudioLevels parse(const std::optional<QString> &stored);
    static QString format(const AudioLevels &levels);
};

// The gains in effect; each change goes to the engine and the store.
class AudioLevelsController : public kit::Notifier<AudioLevels>
{
public:
    explicit AudioLevelsController(AudioLevels initial = {});
    AudioLevels build(kit::Ref &ref) override;

    // An absent gain is left as it is and not sent to the engine.
    void set(std::optional<double> mic, std::optional<double> speaker);
    // Both gains to the engine again (after each registration of the extension).
    void reapply();
    void reset();

private:
    void sendToEngine(std::optional<double> mic, std::optional<double> speaker);

    AudioLevels m_initial;
};

extern const kit::Provider<std::shared_ptr<const AudioLevelsStore>> audioLevelsStoreProvider;
// Start-up overrides it with a controller seeded by the stored gains.
extern const kit::NotifierProvider<AudioLevelsController> audioLevelsProvider;

} // namespace tervanis
