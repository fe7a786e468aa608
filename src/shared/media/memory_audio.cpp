#include "shared/media/memory_audio.h"

#include "kit/sound/sound_player.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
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
bool MemoryAudio::ensurePlayer()
{
    if (m_player) {
        return true;
    }
    m_player = kit::createSoundPlayer(this);
    if (!m_player) {
        return false;
    }
    using Status = kit::SoundPlayer::Status;
    using State = kit::SoundPlayer::State;
    connect(m_player, &kit::SoundPlayer::positionChanged, this, &MemoryAudio::positionChanged);
    connect(m_player, &kit::SoundPlayer::durationChanged, this, &MemoryAudio::durationChanged);
    connect(m_player, &kit::SoundPlayer::mediaStatusChanged, this, [this](Status status) {
        switch (status) {
        case Status::buffered:
            if (m_player->playbackState() == State::playing) {
                settleStart(true);
            }
            break;
        case Status::endOfMedia:
            settleStart(true);
            Q_EMIT finished();
            break;
        case Status::invalid:
            settleStart(false);
            break;
        case Status::noMedia:
        case Status::loading:
        case Status::loaded:
        case Status::stalled:
        case Status::buffering:
            break;
        }
    });
    connect(m_player, &kit::SoundPlayer::playbackStateChanged, this, [this](State state) {
        if (state == State::playing && m_player->mediaStatus() == Status::buffered) {
            settleStart(true);
        }
    });
    connect(m_player, &kit::SoundPlayer::errorOccurred, this, [this](const QString &reason) {
        if (m_starting) {
            settleStart(false); // play() throws: the caller reports it
        } else {
            Q_EMIT failed(reason);
        }
    });
    return true;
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
    if (!ensurePlayer()) {
        throw std::runtime_error("no sound player");
    }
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
    return m_player && m_player->playbackState() == kit::SoundPlayer::State::playing;
}

} // namespace tervanis
