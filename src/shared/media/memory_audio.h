#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class QBuffer;

namespace kit {
class SoundPlayer;
} // namespace kit

namespace tervanis {

// What one start of a MemoryAudio waits on. It belongs to that wait, not to the player, so the wait ends even
// when the player goes first (a signal wait never resumes once its sender is gone).
class MemoryAudioStart : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void settled(bool started);
};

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
    // None before the first play().
    kit::SoundPlayer *player() const { return m_player; }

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
    // False when no player can be made (the sound module is missing).
    bool ensurePlayer();

    kit::SoundPlayer *m_player = nullptr;
    QBuffer *m_buffer = nullptr;
    bool m_starting = false;
    QPointer<MemoryAudioStart> m_startGate; // what the start under way waits on; it belongs to that wait
};

} // namespace tervanis
