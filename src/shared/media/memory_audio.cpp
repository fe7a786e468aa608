#include "shared/media/memory_audio.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace tervanis {

namespace {
// A player that neither starts nor fails within this time is taken as failed.
constexpr std::chrono::seconds startTimeout(15);
} // namespace

MemoryAudio::MemoryAudio(QObject *parent) : QObject(parent) { }

// The player comes with the first play(): making one starts the multimedia backend and its media framework,
// which a list of recordings that is only looked at never needs.
void MemoryAudio::ensurePlayer()
{
    if (m_player) {
        return;
    }
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MemoryAudio::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MemoryAudio::durationChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::BufferedMedia:
            if (m_player->playbackState() == QMediaPlayer::PlayingState) {
                settleStart(true);
            }
            break;
        case QMediaPlayer::EndOfMedia:
            settleStart(true);
            Q_EMIT finished();
            break;
        case QMediaPlayer::InvalidMedia:
            settleStart(false);
            break;
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::LoadingMedia:
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::StalledMedia:
        case QMediaPlayer::BufferingMedia:
            break;
        }
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState && m_player->mediaStatus() == QMediaPlayer::BufferedMedia) {
            settleStart(true);
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &reason) {
        if (m_starting) {
            settleStart(false); // play() throws: the caller reports it
        } else {
            Q_EMIT failed(reason);
        }
    });
}

MemoryAudio::~MemoryAudio()
{
    settleStart(false); // a start still awaited ends as failed
    if (m_player) {
        m_player->stop();
    }
}

void MemoryAudio::settleStart(bool started)
{
    if (m_starting) {
        m_starting = false;
        if (m_startGate) {
            Q_EMIT m_startGate->settled(started);
        }
        Q_EMIT startOutcome(started);
    }
}

QCoro::Task<> MemoryAudio::play(QByteArray bytes)
{
    if (bytes.isEmpty()) {
        throw std::runtime_error("empty audio");
    }
    ensurePlayer();
    m_player->stop();
    auto *buffer = new QBuffer(this);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    // The name only gives the decoder a hint; nothing is read from or written to disk.
    m_player->setSourceDevice(buffer, QUrl(QStringLiteral("audio")));
    if (m_buffer) {
        m_buffer->deleteLater();
    }
    m_buffer = buffer;
    m_starting = true;
    QPointer<MemoryAudio> self(this);
    // Awaited on an object of this call's own: the player may go (its view closed) while the start is out, and a
    // wait on the player's own signal would then leave the caller's frame, and what it holds, suspended for good.
    const auto gate = std::make_unique<MemoryAudioStart>();
    m_startGate = gate.get();
    m_player->play();
    const std::optional<bool> started = co_await qCoro(gate.get(), &MemoryAudioStart::settled, startTimeout);
    if (!self || !started || !*started) {
        if (self) {
            m_starting = false;
            m_player->stop();
        }
        throw std::runtime_error("the audio did not start");
    }
}

void MemoryAudio::pause()
{
    if (m_player) {
        m_player->pause();
    }
}

void MemoryAudio::resume()
{
    if (m_player) {
        m_player->play();
    }
}

bool MemoryAudio::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

} // namespace tervanis
