#pragma once

#include "kit/audio/mpv_audio_player.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kit {
class SoundPlayer;
} // namespace kit

namespace tervanis {

// An output the ringtone can play on, as libmpv lists it: id = libmpv's device name.
struct RingOutput
{
    QString id;
    QString label;

    bool operator==(const RingOutput &) const = default;
};

// Plays the incoming-call ringtone until stopped: through libmpv on the chosen output device when one is chosen
// and found, else on the default output through the ordinary player. No operation fails.
class RingtoneService : public QObject
{
    Q_OBJECT
public:
    static constexpr int deviceListWaits = 15;
    static constexpr int deviceListWaitMs = 100;

    explicit RingtoneService(QObject *parent = nullptr);
    ~RingtoneService() override;

    // A second start while ringing does nothing. Virtual so that callers can be tested without sound.
    virtual QCoro::Task<> start();
    // Does nothing unless ringing.
    virtual QCoro::Task<> stop();
    // libmpv's outputs but its automatic entry; empty when it cannot list them.
    QCoro::Task<QList<RingOutput>> availableOutputs();
    // Plays file once on the output named id, else on the one whose description matches label; false when none
    // matches or libmpv fails. Leaves the ringtone alone.
    QCoro::Task<bool> playOnceOnDevice(QString file, QString id, std::optional<QString> label);
    void dispose();

    // Copied in from the ringtone cells.
    void setOutputId(std::optional<QString> id) { m_outputId = std::move(id); }
    void setOutputLabel(std::optional<QString> label) { m_outputLabel = std::move(label); }
    void setCustomFile(std::optional<QString> path) { m_customFile = std::move(path); }
    void setVolume(double volume) { m_volume = volume; }
    void setAssetPath(QString asset) { m_assetPath = std::move(asset); }

    bool isRinging() const { return m_ringing; }
    std::optional<QString> outputId() const { return m_outputId; }
    double volume() const { return m_volume; }
    QString assetPath() const { return m_assetPath; }
    std::optional<QString> customFile() const { return m_customFile; }
    // The ordinary looping player (default output; made on first use, null when none can be made) and the libmpv
    // player, for inspection.
    kit::SoundPlayer *loopingPlayer();
    kit::MpvAudioPlayer *routedPlayer() const { return m_mpv.get(); }

private:
    QCoro::Task<QList<kit::MpvAudioPlayer::Device>> mpvDevices();
    QCoro::Task<bool> startRouted(QString file, QString id, quint64 ring);
    QCoro::Task<> playDefault(quint64 ring);
    QCoro::Task<std::optional<QString>> ringFile() const;
    bool stillWanted(quint64 ring) const { return m_ringing && m_ring == ring; }
    void stopRouted();
    void releaseListingPlayer();

    kit::SoundPlayer *m_looping = nullptr;
    std::unique_ptr<kit::MpvAudioPlayer> m_mpv;
    // Listings under way, and whether a ringtone or a test tone has been played through the libmpv player.
    int m_mpvListings = 0;
    bool m_mpvPlays = false;
    bool m_ringing = false;
    // Which start the flag belongs to: a start resumed after a stop and a newer start must not play.
    quint64 m_ring = 0;
    std::optional<QString> m_outputId;
    std::optional<QString> m_outputLabel;
    QString m_assetPath;
    std::optional<QString> m_customFile;
    double m_volume = 1.0;
};

// The ringtone choices; start-up seeds them from the stores, nothing clears them at sign-out.
extern const kit::StateProvider<QString> ringtoneAssetProvider;
extern const kit::StateProvider<double> ringtoneVolumeProvider;
extern const kit::StateProvider<std::optional<QString>> ringtoneFileProvider;
extern const kit::StateProvider<std::optional<QString>> ringtoneOutputProvider;
extern const kit::StateProvider<std::optional<QString>> ringtoneOutputLabelProvider;

// The one service of the run; follows the five cells.
extern const kit::Provider<std::shared_ptr<RingtoneService>> ringtoneServiceProvider;
// libmpv's outputs, listed once per run.
extern const kit::FutureProvider<QList<RingOutput>> ringtoneOutputsProvider;

} // namespace tervanis
