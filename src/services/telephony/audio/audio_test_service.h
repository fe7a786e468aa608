#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kit {
class SoundPlayer;
} // namespace kit

namespace tervanis {

class RingtoneService;

// Plays the default ringtone once so the user hears the chosen speaker without a call.
class AudioTestService : public QObject
{
    Q_OBJECT
public:
    explicit AudioTestService(QObject *parent = nullptr);
    ~AudioTestService() override;

    // On the chosen speaker (deviceId, matched by libmpv's name or by that speaker's own label) when the ringtone
    // service can route there, else on the system's default output. Completes once playback has started; never
    // fails (a failure of the default output is logged under "AudioTest").
    QCoro::Task<> playTestTone(
        std::optional<QString> deviceId, std::optional<QString> deviceLabel, RingtoneService *ringtone);
    void dispose();

    // Null when no player can be made (the sound module is missing).
    kit::SoundPlayer *player() const { return m_player; }

private:
    kit::SoundPlayer *m_player = nullptr;
};

extern const kit::Provider<std::shared_ptr<AudioTestService>> audioTestServiceProvider;

} // namespace tervanis
