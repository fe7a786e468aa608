#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tervanis {

// The ringtone's sound: shipped asset, volume and custom file. No operation fails.
class RingtoneMediaStore
{
public:
    static constexpr auto assetKey = "tervanis.ringtone.asset";
    static constexpr auto volumeKey = "tervanis.ringtone.volume";
    static constexpr auto fileKey = "tervanis.ringtone.file";

    // A shipped sound's path; anything else (or nothing) is the default ringtone.
    QCoro::Task<QString> loadAsset() const;
    // 0 to 1; unreadable is 1.0.
    QCoro::Task<double> loadVolume() const;
    // Only a file that still exists.
    QCoro::Task<std::optional<QString>> loadFile() const;
    QCoro::Task<> saveAsset(QString path) const;
    QCoro::Task<> saveVolume(double volume) const;
    QCoro::Task<> saveFile(std::optional<QString> path) const;

    static double parseVolume(const std::optional<QString> &stored);
};

// The ringtone's own output (libmpv's device name) and that device's label. No operation fails.
class RingtonePrefsStore
{
public:
    static constexpr auto outputKey = "tervanis.ringtone.output";
    static constexpr auto labelKey = "tervanis.ringtone.output.label";

    QCoro::Task<std::optional<QString>> load() const;
    QCoro::Task<std::optional<QString>> loadLabel() const;
    QCoro::Task<> save(std::optional<QString> id, std::optional<QString> label) const;
};

extern const kit::Provider<std::shared_ptr<const RingtoneMediaStore>> ringtoneMediaStoreProvider;
extern const kit::Provider<std::shared_ptr<const RingtonePrefsStore>> ringtonePrefsStoreProvider;

} // namespace tervanis
