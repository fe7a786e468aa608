#pragma once

#include <QList>
#include <QObject>
#include <QString>

struct mpv_handle;

namespace kit {
class MpvWakeup;
}

namespace kit {

// An audio-only libmpv player of its own (not shared with other players of the process), for sounds that must
// play on a chosen output. Operations throw std::runtime_error with libmpv's reason.
class MpvAudioPlayer : public QObject
{
    Q_OBJECT
public:
    struct Device
    {
        QString name; // "auto" is libmpv's automatic choice; "pulse/<sink>" a sound-server output
        QString description;
    };

    // clientName: how the sound server shows the player's streams.
    explicit MpvAudioPlayer(const QString &clientName, QObject *parent = nullptr);
    ~MpvAudioPlayer() override;

    // libmpv's "audio-device-list" as it stands now (it fills in while the outputs are probed).
    QList<Device> audioDevices() const;
    void setProperty(const char *name, const QString &value);
    // A property as libmpv prints it ("inf", "no"…).
    QString property(const char *name) const;
    void loadFile(const QString &path);
    void stop();

private:
    void drainEvents();

    mpv_handle *m_handle = nullptr;
    MpvWakeup *m_wakeup = nullptr;
};

} // namespace kit
