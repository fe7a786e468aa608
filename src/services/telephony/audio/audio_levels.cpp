/*
 * Holds the microphone and speaker gains of calls and carries each change to the notifier state,
 * the engine and the store, in that order. The reset method takes the same path through set, while
 * reapply only repeats the current state to the engine. Gains are limited both when they change
 * and when they are parsed from stored text.
 */
#include "services/telephony/audio/audio_levels.h"

#include "services/observability/crash_reporter.h"
#include "services/telephony/audio/audio_device_prefs_store.h"
#include "services/telephony/audio/unawaited.h"
#include "services/telephony/telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"

#include <QStringList>

#include <algorithm>

namespace tervanis {

namespace {

double clampGain(double gain)
{
    return std::clamp(gain, AudioLevels::minGain, AudioLevels::maxGain);
}

} // namespace

AudioLevels AudioLevels::copyWith(std::optional<double> newMic, std::optional<double> newSpeaker) const
{
    // With mic 1.0 and speaker 0.7, a new mic of 2.5 and no new speaker give 2.0 and 0.7.
    return {clampGain(newMic.value_or(mic)), clampGain(newSpeaker.value_or(speaker))};
}

AudioLevels AudioLevelsStore::parse(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty()) {
        return {};
    }
    // The comma can separate the gains because storedDecimal writes a point as decimal mark in
    // every locale. A text without exactly two parts gives both defaults, but one bad part costs
    // only its own gain: "x,1.5" reads as 1.0 and 1.5.
    const QStringList parts = stored->split(QLatin1Char(','));
    if (parts.size() != 2) {
        return {};
    }
    return {clampGain(parseStoredDecimal(parts[0]).value_or(1.0)),
        clampGain(parseStoredDecimal(parts[1]).value_or(1.0))};
}

QString AudioLevelsStore::format(const AudioLevels &levels)
{
    return storedDecimal(levels.mic) + QLatin1Char(',') + storedDecimal(levels.speaker);
}

QCoro::Task<AudioLevels> AudioLevelsStore::load() const
{
    co_return parse(co_await readAudioPref(QString::fromLatin1(key)));
}

QCoro::Task<> AudioLevelsStore::save(AudioLevels levels) const
{
    return writeAudioPref(QString::fromLatin1(key), format(levels));
}

AudioLevelsController::AudioLevelsController(AudioLevels initial)
    : m_initial(initial)
{
}

AudioLevels AudioLevelsController::build(kit::Ref &)
{
    return m_initial;
}

void AudioLevelsController::sendToEngine(std::optional<double> mic, std::optional<double> speaker)
{
    try {
        // The engine is looked up on each send and inside the try, so a failing lookup is logged
        // like a failing call and set still goes on to save.
        ref().read(telephonyEngineProvider)->setAudioLevels(mic, speaker);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("AudioLevels"), std::current_exception());
    }
}

void AudioLevelsController::set(std::optional<double> mic, std::optional<double> speaker)
{
    const AudioLevels next = state().copyWith(mic, speaker);
    setState(next);
    // The engine gets the limited value, not the argument: set(3.0, nothing) sends a mic gain of
    // 2.0 and no speaker gain.
    sendToEngine(mic ? std::optional<double>(next.mic) : std::nullopt,
        speaker ? std::optional<double>(next.speaker) : std::nullopt);
    // Both gains share one stored text, so the full state is saved even when only one of them
    // changed.
    unawaited(ref().read(audioLevelsStoreProvider)->save(next), QStringLiteral("AudioLevels"));
}

void AudioLevelsController::reapply()
{
    const AudioLevels current = state();
    sendToEngine(current.mic, current.speaker);
}

void AudioLevelsController::reset()
{
    set(1.0, 1.0);
}

const kit::Provider<std::shared_ptr<const AudioLevelsStore>> audioLevelsStoreProvider {
    "audioLevelsStoreProvider", [](kit::Ref &) { return std::make_shared<const AudioLevelsStore>(); }};

const kit::NotifierProvider<AudioLevelsController> audioLevelsProvider {"audioLevelsProvider"};

} // namespace tervanis
