/*
 * Loads and saves the ringtone choices as audio preferences, one store for the sound, its volume
 * and custom file, the other for the output device. Values are checked or clamped when loaded,
 * except the output id and label, which come back as stored. Loading never writes, so a rejected
 * value stays in the preferences.
 */
#include "services/telephony/audio/ringtone_stores.h"

#include "services/telephony/audio/audio_device_prefs_store.h"
#include "services/telephony/audio/bundled_sounds.h"

#include <algorithm>

namespace tervanis {

QCoro::Task<QString> RingtoneMediaStore::loadAsset() const
{
    const std::optional<QString> stored = co_await readAudioPref(QString::fromLatin1(assetKey));
    // Only a path in one of the shipped lists is accepted, so a sound dropped from them falls back
    // to the default. Notification sounds pass too, since the label lookup covers both lists.
    if (stored && bundledSoundLabel(*stored)) {
        co_return *stored;
    }
    co_return QString::fromLatin1(defaultRingtoneAsset);
}

// A stored 1.7 gives 1.0 and -0.2 gives 0.0; a missing or unparsable value gives full volume.
double RingtoneMediaStore::parseVolume(const std::optional<QString> &stored)
{
    const std::optional<double> volume = stored ? parseStoredDecimal(*stored) : std::nullopt;
    return std::clamp(volume.value_or(1.0), 0.0, 1.0);
}

QCoro::Task<double> RingtoneMediaStore::loadVolume() const
{
    co_return parseVolume(co_await readAudioPref(QString::fromLatin1(volumeKey)));
}

// A custom file that is gone loads as nothing, but its stored path remains, so it works again once
// the file is back.
QCoro::Task<std::optional<QString>> RingtoneMediaStore::loadFile() const
{
    co_return usableRingtoneFile(co_await readAudioPref(QString::fromLatin1(fileKey)));
}

QCoro::Task<> RingtoneMediaStore::saveAsset(QString path) const
{
    return writeAudioPref(QString::fromLatin1(assetKey), std::move(path));
}

QCoro::Task<> RingtoneMediaStore::saveVolume(double volume) const
{
    return writeAudioPref(QString::fromLatin1(volumeKey), storedDecimal(std::clamp(volume, 0.0, 1.0)));
}

QCoro::Task<> RingtoneMediaStore::saveFile(std::optional<QString> path) const
{
    return writeAudioPref(QString::fromLatin1(fileKey), std::move(path));
}

QCoro::Task<std::optional<QString>> RingtonePrefsStore::load() const
{
    return readAudioPref(QString::fromLatin1(outputKey));
}

QCoro::Task<std::optional<QString>> RingtonePrefsStore::loadLabel() const
{
    return readAudioPref(QString::fromLatin1(labelKey));
}

// The label is written only after the id write has finished; if that throws, the old label stays.
QCoro::Task<> RingtonePrefsStore::save(std::optional<QString> id, std::optional<QString> label) const
{
    co_await writeAudioPref(QString::fromLatin1(outputKey), std::move(id));
    co_await writeAudioPref(QString::fromLatin1(labelKey), std::move(label));
}

const kit::Provider<std::shared_ptr<const RingtoneMediaStore>> ringtoneMediaStoreProvider {
    "ringtoneMediaStoreProvider", [](kit::Ref &) { return std::make_shared<const RingtoneMediaStore>(); }};
const kit::Provider<std::shared_ptr<const RingtonePrefsStore>> ringtonePrefsStoreProvider {
    "ringtonePrefsStoreProvider", [](kit::Ref &) { return std::make_shared<const RingtonePrefsStore>(); }};

} // namespace tervanis
