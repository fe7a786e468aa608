#include "kit/sound/qt_sound_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace kit::sound {

namespace {

SoundPlayer::State qtSoundState(QMediaPlayer::PlaybackState state)
{
    switch (state) {
    case QMediaPlayer::PlayingState:
        return SoundPlayer::State::playing;
    case QMediaPlayer::PausedState:
        return SoundPlayer::State::paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return SoundPlayer::State::stopped;
}

SoundPlayer::Status qtSoundStatus(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::NoMedia:
        return SoundPlayer::Status::noMedia;
    case QMediaPlayer::LoadingMedia:
        return SoundPlayer::Status::loading;
    case QMediaPlayer::LoadedMedia:
        return SoundPlayer::Status::loaded;
    case QMediaPlayer::StalledMedia:
        return SoundPlayer::Status::stalled;
    case QMediaPlayer::BufferingMedia:
        return SoundPlayer::Status::buffering;
    case QMediaPlayer::BufferedMedia:
        return SoundPlayer::Status::buffered;
    case QMediaPlayer::EndOfMedia:
        return SoundPlayer::Status::endOfMedia;
    case QMediaPlayer::InvalidMedia:
        break;
    }
    return SoundPlayer::Status::invalid;
}

} // namespace

QtSoundPlayer::QtSoundPlayer(QObject *parent)
    : SoundPlayer(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::positionChanged, this, &SoundPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &SoundPlayer::durationChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus status) { Q_EMIT mediaStatusChanged(qtSoundStatus(status)); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
        [this](QMediaPlayer::PlaybackState state) { Q_EMIT playbackStateChanged(qtSoundState(state)); });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &reason) {
        if (error != QMediaPlayer::NoError) {
            Q_EMIT errorOccurred(reason);
        }
    });
}

void QtSoundPlayer::setSource(const QUrl &source)
{
    m_player->setSource(source);
}

void QtSoundPlayer::setSourceDevice(QIODevice *device, const QUrl &hint)
{
    m_player->setSourceDevice(device, hint);
}

QUrl QtSoundPlayer::source() const
{
    return m_player->source();
}

void QtSoundPlayer::setLoops(int loops)
{
    m_player->setLoops(loops == infinite ? int(QMediaPlayer::Infinite) : loops);
}

void QtSoundPlayer::setVolume(float volume)
{
    m_output->setVolume(volume);
}

float QtSoundPlayer::volume() const
{
    return m_output->volume();
}

void QtSoundPlayer::play()
{
    m_player->play();
}

void QtSoundPlayer::pause()
{
    m_player->pause();
}

void QtSoundPlayer::stop()
{
    m_player->stop();
}

SoundPlayer::State QtSoundPlayer::playbackState() const
{
    return qtSoundState(m_player->playbackState());
}

SoundPlayer::Status QtSoundPlayer::mediaStatus() const
{
    return qtSoundStatus(m_player->mediaStatus());
}

} // namespace kit::sound
