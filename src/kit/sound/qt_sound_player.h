#pragma once

#include "kit/sound/sound_player.h"

class QAudioOutput;
class QMediaPlayer;

namespace kit::sound {

// SoundPlayer on Qt Multimedia: one QMediaPlayer on its own QAudioOutput. Built into the sound module only.
class QtSoundPlayer : public SoundPlayer
{
    Q_OBJECT
public:
    explicit QtSoundPlayer(QObject *parent = nullptr);

    void setSource(const QUrl &source) override;
    void setSourceDevice(QIODevice *device, const QUrl &hint) override;
    QUrl source() const override;
    void setLoops(int loops) override;
    void setVolume(float volume) override;
    float volume() const override;
    void play() override;
    void pause() override;
    void stop() override;
    State playbackState() const override;
    Status mediaStatus() const override;

private:
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
};

} // namespace kit::sound
