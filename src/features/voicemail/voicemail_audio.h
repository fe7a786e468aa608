#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

namespace tervanis {

// Plays one downloaded message from memory on the default output: start, pause, resume, with position, duration
// and end reported as they happen.
class VoicemailAudio : public QObject
{
    Q_OBJECT
public:
    explicit VoicemailAudio(QObject *parent = nullptr);
    ~VoicemailAudio() override;

    // Hands the bytes to the player and completes once playback has started; throws std::runtime_error when the
    // audio cannot be played.
    QCoro::Task<> play(QByteArray bytes);
    void pause();
    void resume();
    bool isPlaying() const;

Q_SIGNALS:
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);
    void finished();
    // Emitted once per play(): whether playback started.
    void startOutcome(bool started);

private:
    void settleStart(bool started);

    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QBuffer *m_buffer = nullptr;
    bool m_starting = false;
};

} // namespace tervanis
