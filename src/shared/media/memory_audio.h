#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

namespace tervanis {

// Plays a downloaded audio file from memory on the default output (voicemail, call recordings): start, pause,
// resume, with position, duration and end reported as they happen. The bytes stay for pause and resume.
class MemoryAudio : public QObject
{
    Q_OBJECT
public:
    explicit MemoryAudio(QObject *parent = nullptr);
    ~MemoryAudio() override;

    // Hands the bytes to the player and completes once playback has started; throws std::runtime_error when the
    // audio cannot be played.
    QCoro::Task<> play(QByteArray bytes);
    void pause();
    void resume();
    bool isPlaying() const;
    QMediaPlayer *player() const { return m_player; }

Q_SIGNALS:
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);
    void finished();
    // Emitted once per play(): whether playback started.
    void startOutcome(bool started);
    // The player failed after it had started (a decoding error part-way).
    void failed(const QString &reason);

private:
    void settleStart(bool started);

    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QBuffer *m_buffer = nullptr;
    bool m_starting = false;
};

} // namespace tervanis
