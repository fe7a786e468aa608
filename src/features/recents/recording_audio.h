#pragma once

#include <QByteArray>
#include <QObject>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

namespace tervanis {

// Plays an audio file held in memory on the default output: the bytes are kept for pause and resume, and
// position, duration and the end of playback are reported in milliseconds.
class RecordingAudio : public QObject
{
    Q_OBJECT
public:
    explicit RecordingAudio(QObject *parent = nullptr);
    ~RecordingAudio() override;

    // Starts the bytes from their beginning; an empty buffer is refused with std::runtime_error.
    void play(const QByteArray &bytes);
    void pause();
    void resume();
    bool isPlaying() const;
    QMediaPlayer *player() const { return m_player; }

Q_SIGNALS:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void finished();
    void failed(const QString &reason);

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QBuffer *m_buffer = nullptr;
};

} // namespace tervanis
