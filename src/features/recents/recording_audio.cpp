/*
 * Plays recordings from memory through a QMediaPlayer that reads from a QBuffer and sends its
 * sound to a QAudioOutput. play loads new bytes, while pause and resume act on the source already
 * set. The player's signals are passed on as the class's own, with finished raised when the media
 * reaches its end.
 */
#include "features/recents/recording_audio.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QUrl>

#include <stdexcept>

namespace tervanis {

RecordingAudio::RecordingAudio(QObject *parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::positionChanged, this, &RecordingAudio::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &RecordingAudio::durationChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) {
            Q_EMIT finished();
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error, const QString &reason) { Q_EMIT failed(reason); });
}

RecordingAudio::~RecordingAudio()
{
    // Stops while the buffer still exists; the child objects are deleted later, by the QObject
    // destructor.
    m_player->stop();
}

void RecordingAudio::play(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        throw std::runtime_error("empty audio");
    }
    m_player->stop();
    auto *buffer = new QBuffer(this);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    // The URL only hints the format to the decoder; the bytes come from the buffer.
    m_player->setSourceDevice(buffer, QUrl(QStringLiteral("recording")));
    // The old buffer goes only after the player has been given the new one, so the player does not
    // hold a deleted device.
    if (m_buffer) {
        m_buffer->deleteLater();
    }
    m_buffer = buffer;
    m_player->play();
}

void RecordingAudio::pause()
{
    m_player->pause();
}

void RecordingAudio::resume()
{
    m_player->play();
}

bool RecordingAudio::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

} // namespace tervanis
