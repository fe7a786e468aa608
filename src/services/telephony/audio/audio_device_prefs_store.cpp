/*
 * Keeps audio preferences as text in the app's secure store and defines the text form of stored
 * real numbers. The load and save methods only bind a fixed key to readAudioPref or
 * writeAudioPref, which hold the error handling. The audio levels store builds on the same
 * helpers.
 */
#include "services/telephony/audio/audio_device_prefs_store.h"

#include "core/storage/app_secure_store.h"
#include "kit/securestore/secure_store.h"

#include <QLocale>

#include <cmath>

namespace tervanis {

// The key is taken by value so that the coroutine owns it while suspended; a reference to the
// temporary that loadInput passes would dangle.
QCoro::Task<std::optional<QString>> readAudioPref(QString key)
{
    try {
        const std::optional<QString> value = co_await appSecureStore().read(key);
        if (!value || value->isEmpty()) {
            co_return std::nullopt;
        }
        co_return value;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> writeAudioPref(QString key, std::optional<QString> value)
{
    try {
        if (value && !value->isEmpty()) {
            co_await appSecureStore().write(key, *value);
        } else {
            co_await appSecureStore().remove(key);
        }
    } catch (...) {
        // A preference that could not be stored is chosen again next time; the running choice stands.
    }
}

QString storedDecimal(double value)
{
    // The shortest form of 1 is "1", which becomes "1.0", while "0.7" is left alone. The tests for
    // "e" and "n" keep the suffix off texts such as "1e+20", "inf" and "nan".
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

std::optional<double> parseStoredDecimal(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(value)) {
        return std::nullopt;
    }
    return value;
}

QCoro::Task<std::optional<QString>> AudioDevicePrefsStore::loadInput() const
{
    return readAudioPref(QString::fromLatin1(inputKey));
}

QCoro::Task<std::optional<QString>> AudioDevicePrefsStore::loadOutput() const
{
    return readAudioPref(QString::fromLatin1(outputKey));
}

QCoro::Task<> AudioDevicePrefsStore::saveInput(std::optional<QString> id) const
{
    return writeAudioPref(QString::fromLatin1(inputKey), std::move(id));
}

QCoro::Task<> AudioDevicePrefsStore::saveOutput(std::optional<QString> id) const
{
    return writeAudioPref(QString::fromLatin1(outputKey), std::move(id));
}

const kit::Provider<std::shared_ptr<const AudioDevicePrefsStore>> audioDevicePrefsStoreProvider {
    "audioDevicePrefsStoreProvider", [](kit::Ref &) { return std::make_shared<const AudioDevicePrefsStore>(); }};

} // namespace tervanis
