#include "kit/sound/qt_sound_player.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>

#include <cstring>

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

// How much sound the repeating stream keeps queued at the sound server: little, so it starts and stops at once.
constexpr qint64 kRepeatBufferMicroseconds = 100000;

} // namespace

// The decoded sound, read over and over: passes times, or without end when passes is negative.
class RepeatedPcm : public QIODevice
{
public:
    using QIODevice::QIODevice;

    void reset(QByteArray pcm, int passes)
    {
        m_pcm = std::move(pcm);
        m_passes = passes;
        m_pass = 0;
        m_at = 0;
    }
    void clear() { reset({}, 0); }
    // From the start again, for passes more.
    void rewind(int passes) { reset(std::move(m_pcm), passes); }
    bool exhausted() const { return m_pcm.isEmpty() || (m_passes >= 0 && m_pass >= m_passes); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (exhausted() ? 0 : m_pcm.size()) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 wanted) override
    {
        qint64 done = 0;
        while (done < wanted && !exhausted()) {
            const qint64 part = qMin(wanted - done, qint64(m_pcm.size()) - m_at);
            std::memcpy(data + done, m_pcm.constData() + m_at, size_t(part));
            done += part;
            m_at += part;
            if (m_at == m_pcm.size()) {
                m_at = 0;
                ++m_pass;
            }
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pcm;
    int m_passes = 0;
    int m_pass = 0;
    qint64 m_at = 0;
};

QtSoundPlayer::QtSoundPlayer(QObject *parent)
    : SoundPlayer(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
    , m_pcm(new RepeatedPcm(this))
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
    m_format = QMediaDevices::defaultAudioOutput().preferredFormat();
    if (!m_format.isValid()) {
        m_format.setSampleRate(48000);
        m_format.setChannelCount(2);
    }
    m_format.setSampleFormat(QAudioFormat::Int16);
    m_pcm->open(QIODevice::ReadOnly);
}

QtSoundPlayer::~QtSoundPlayer()
{
    // The stream reads the decoded sound: it goes first.
    delete m_sink;
    m_sink = nullptr;
}

void QtSoundPlayer::setSource(const QUrl &source)
{
    hand(source, nullptr);
}

void QtSoundPlayer::setSourceDevice(QIODevice *device, const QUrl &hint)
{
    hand(hint, device);
}

// The media player holds the sound only while it is the one to play it: one it holds is already opened at the
// sound server.
void QtSoundPlayer::hand(const QUrl &source, QIODevice *device)
{
    endRepeating(Status::noMedia);
    m_source = source;
    m_sourceDevice = device;
    m_decoded = false;
    m_pcm->clear();
    if (repeats() || (source.isEmpty() && !device)) {
        m_player->setSource(QUrl());
    } else if (device) {
        m_player->setSourceDevice(device, source);
    } else {
        m_player->setSource(source);
    }
}

QUrl QtSoundPlayer::source() const
{
    return m_source;
}

void QtSoundPlayer::setLoops(int loops)
{
    const bool repeated = repeats();
    m_loops = loops;
    m_player->setLoops(1);
    if (repeated != repeats()) {
        hand(m_source, m_sourceDevice);
    }
}

void QtSoundPlayer::setVolume(float volume)
{
    m_output->setVolume(volume);
    if (m_sink) {
        m_sink->setVolume(volume);
    }
}

float QtSoundPlayer::volume() const
{
    return m_output->volume();
}

void QtSoundPlayer::play()
{
    if (!repeats()) {
        m_player->play();
        return;
    }
    if (m_repeatState == State::playing) {
        return;
    }
    if (m_repeatState == State::paused && m_sink) {
        m_sink->resume();
        setRepeatState(State::playing);
        return;
    }
    setRepeatState(State::playing);
    if (m_decoded) {
        startRepeating();
    } else if (!m_decoder) {
        decode();
    }
}

void QtSoundPlayer::decode()
{
    if (m_source.isEmpty() && !m_sourceDevice) {
        endRepeating(Status::noMedia);
        return;
    }
    setRepeatStatus(Status::loading);
    auto *decoder = new QAudioDecoder(this);
    m_decoder = decoder;
    m_decoder->setAudioFormat(m_format);
    auto pcm = std::make_shared<QByteArray>();
    // Each handler works on its own decoder, which is let go of (and heard no more) once it finished or failed.
    const auto letGo = [this, decoder] {
        decoder->disconnect(this);
        decoder->deleteLater();
        if (m_decoder == decoder) {
            m_decoder = nullptr;
        }
    };
    connect(decoder, &QAudioDecoder::bufferReady, this, [decoder, pcm] {
        const QAudioBuffer buffer = decoder->read();
        pcm->append(buffer.constData<char>(), buffer.byteCount());
    });
    connect(decoder, &QAudioDecoder::finished, this, [this, pcm, letGo] {
        letGo();
        if (pcm->isEmpty()) {
            Q_EMIT errorOccurred(QStringLiteral("the sound holds no audio"));
            endRepeating(Status::invalid);
            return;
        }
        m_decoded = true;
        m_pcm->reset(*pcm, m_loops);
        if (m_repeatState == State::playing) {
            startRepeating();
        }
    });
    connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
        [this, decoder, letGo](QAudioDecoder::Error) {
            const QString reason = decoder->errorString();
            letGo();
            Q_EMIT errorOccurred(reason);
            endRepeating(Status::invalid);
        });
    // Sounds of the program's resources are read from there; the decoder takes files and devices.
    QIODevice *device = m_sourceDevice;
    if (!device && m_source.scheme() == u"qrc") {
        delete m_resource;
        m_resource = new QFile(QLatin1Char(':') + m_source.path(), this);
        if (!m_resource->open(QIODevice::ReadOnly)) {
            m_decoder->deleteLater();
            m_decoder = nullptr;
            Q_EMIT errorOccurred(m_resource->errorString());
            endRepeating(Status::invalid);
            return;
        }
        device = m_resource;
    }
    if (device) {
        m_decoder->setSourceDevice(device);
    } else {
        m_decoder->setSource(m_source);
    }
    m_decoder->start();
}

void QtSoundPlayer::startRepeating()
{
    delete m_sink;
    m_pcm->rewind(m_loops);
    m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), m_format, this);
    m_sink->setBufferSize(m_format.bytesForDuration(kRepeatBufferMicroseconds));
    m_sink->setVolume(m_output->volume());
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState && m_pcm->exhausted()) {
            endRepeating(Status::endOfMedia);
        } else if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError
            && m_repeatState == State::playing) {
            Q_EMIT errorOccurred(QStringLiteral("the sound output failed"));
            endRepeating(Status::invalid);
        }
    });
    setRepeatStatus(Status::buffered);
    m_sink->start(m_pcm);
}

void QtSoundPlayer::endRepeating(Status status)
{
    if (m_decoder) {
        m_decoder->disconnect(this);
        m_decoder->stop();
        m_decoder->deleteLater();
        m_decoder = nullptr;
    }
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink->deleteLater();
        m_sink = nullptr;
    }
    setRepeatState(State::stopped);
    setRepeatStatus(status);
}

void QtSoundPlayer::setRepeatState(State state)
{
    if (m_repeatState != state) {
        m_repeatState = state;
        Q_EMIT playbackStateChanged(state);
    }
}

void QtSoundPlayer::setRepeatStatus(Status status)
{
    if (m_repeatStatus != status) {
        m_repeatStatus = status;
        Q_EMIT mediaStatusChanged(status);
    }
}

void QtSoundPlayer::pause()
{
    if (!repeats()) {
        m_player->pause();
    } else if (m_repeatState == State::playing && m_sink) {
        m_sink->suspend();
        setRepeatState(State::paused);
    }
}

void QtSoundPlayer::stop()
{
    if (!repeats()) {
        m_player->stop();
    } else if (m_repeatState != State::stopped) {
        endRepeating(m_decoded ? Status::loaded : Status::noMedia);
    }
}

SoundPlayer::State QtSoundPlayer::playbackState() const
{
    return repeats() ? m_repeatState : qtSoundState(m_player->playbackState());
}

SoundPlayer::Status QtSoundPlayer::mediaStatus() const
{
    return repeats() ? m_repeatStatus : qtSoundStatus(m_player->mediaStatus());
}

} // namespace kit::sound
