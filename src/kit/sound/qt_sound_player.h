#pragma once

#include "kit/sound/sound_player.h"

#include <QAudioFormat>
#include <QPointer>

class QAudioDecoder;
class QAudioOutput;
class QAudioSink;
class QFile;
class QMediaPlayer;

namespace kit::sound {

class RepeatedPcm;

// SoundPlayer on Qt Multimedia. A sound played once goes through one QMediaPlayer on its own QAudioOutput. A sound
// that repeats (a ringtone) is decoded into memory and played as one endless stream: the media player, told to
// repeat, seeks back at each end, and after such a seek it often goes on "playing" in silence. The stream starts
// while the sound is still being decoded, and only the sound's first half minute is kept (a longer one repeats that
// part); the same file handed again keeps what was decoded of it. Built into the sound module only.
class QtSoundPlayer : public SoundPlayer
{
    Q_OBJECT
public:
    explicit QtSoundPlayer(QObject *parent = nullptr);
    ~QtSoundPlayer() override;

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
    bool repeats() const { return m_loops != 1; }
    void hand(const QUrl &source, QIODevice *device);
    void decode();
    void finishDecoding(bool cut);
    void stopDecoding();
    void startRepeating();
    void endRepeating(Status status);
    void setRepeatState(State state);
    void setRepeatStatus(Status status);

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    int m_loops = 1;
    QUrl m_source;
    QPointer<QIODevice> m_sourceDevice;
    // The repeating path: the decoded sound, its decoder while it decodes, and the stream that plays it.
    QAudioFormat m_format;
    RepeatedPcm *m_pcm = nullptr;
    QAudioDecoder *m_decoder = nullptr;
    quint64 m_decodeRun = 0;
    QFile *m_resource = nullptr;
    QAudioSink *m_sink = nullptr;
    // Whether the sound is decoded to its end (or to the part kept), and which state of its file that was.
    bool m_decoded = false;
    QString m_decodedStamp;
    State m_repeatState = State::stopped;
    Status m_repeatStatus = Status::noMedia;
};

} // namespace kit::sound
