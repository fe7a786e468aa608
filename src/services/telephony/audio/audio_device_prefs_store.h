#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tervanis {

// The chosen microphone and speaker ids, kept across runs. Reads give nothing for a missing, empty or unreadable
// value; writes delete the key for nothing or the empty text; no operation fails.
class AudioDevicePrefsStore
{
public:
    static constexpr auto inputKey = "tervanis.audio.input";
    static constexpr auto outputKey = "tervanis.audio.output";

    QCoro::Task<std::optional<QString>> loadInput() const;
    QCoro::Task<std::optional<QString>> loadOutput() const;
    QCoro::Task<> saveInput(std::optional<QString> id) const;
    QCoro::Task<> saveOutput(std::optional<QString> id) const;
};

// Text preferences of the audio stores: a present, non-empty value or nothing; storage errors read as nothing.
QCoro::Task<std::optional<QString>> readAudioPref(QString key);
// Writes a present, non-empty value, else deletes the key; storage errors are swallowed.
QCoro::Task<> writeAudioPref(QString key, std::optional<QString> value);

// A real number as stored: the shortest text that reads back as the same number, always with a decimal point
// ("1.0", "0.7").
QString storedDecimal(double value);
// A stored real number; nothing when the text is no finite number.
std::optional<double> parseStoredDecimal(const QString &text);

extern const kit::Provider<std::shared_ptr<const AudioDevicePrefsStore>> audioDevicePrefsStoreProvider;

} // namespace tervanis
