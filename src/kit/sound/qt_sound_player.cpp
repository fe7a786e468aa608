#include "kit/sound/qt_sound_player.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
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

// How much sound the repeating stream keeps queued at the sound server: little, so it starts and stops at once. The
// stream starts once that much is decoded.
constexpr qint64 kRepeatBufferMicroseconds = 100000;
// How much of a repeating sound is kept decoded: a longer one (a song picked as the ringtone) repeats its opening,
// so a ring costs the same memory whatever the file's length.
constexpr qint64 kRepeatKeptMicroseconds = 30000000;
// A sound cut there fades out over this much, so that it starts over without a click.
constexpr qint64 kRepeatFadeMicroseconds = 50000;

// What tells a sound's file from an edited or replaced one at the same place; empty when nothing can.
QString soundStamp(const QUrl &source)
{
    const QString path = source.scheme() == u"qrc" ? QLatin1Char(':') + source.path()
        : source.isLocalFile()                     ? source.toLocalFile()
                                                   : QString();
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile()) {
        return {};
    }
    return QStringLiteral("%1 %2").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch());
}

} // namespace

// The decoded sound, read over and over: passes times, or without end when passes is negative. It is read while it
// is still being decoded: a reader that caught up is told by readyRead when more has come.
class RepeatedPcm : public QIODevice
{
public:
    using QIODevice::QIODevice;

    // Empty, to be filled up to capacity bytes.
    void begin(qsizetype capacity)
    {
        clear();
        m_pcm.reserve(capacity);
    }
    void append(const char *data, qsizetype bytes)
    {
        m_pcm.append(data, bytes);
        Q_EMIT readyRead();
    }
    // Nothing more comes; the last fadeFrames frames (of 16-bit samples) fade out to silence.
    void end(qsizetype fadeFrames, int channels)
    {
        const qsizetype frames = m_pcm.size() / (qsizetype(sizeof(qint16)) * channels);
        fadeFrames = qMin(fadeFrames, frames);
        auto *samples = reinterpret_cast<qint16 *>(m_pcm.data());
        for (qsizetype frame = frames - fadeFrames; frame < frames; ++frame) {
            const double gain = double(frames - frame - 1) / double(fadeFrames);
            for (int channel = 0; channel < channels; ++channel) {
                qint16 &sample = samples[frame * channels + channel];
                sample = qint16(sample * gain);
            }
        }
        m_pcm.squeeze();
        m_ended = true;
        wrapAtEnd();
        Q_EMIT readyRead();
    }
    void clear()
    {
        m_pcm = QByteArray();
        m_ended = false;
        rewind(0);
    }
    // From the start again, for passes more.
    void rewind(int passes)
    {
        m_passes = passes;
        m_pass = 0;
        m_at = 0;
    }
    qsizetype decodedBytes() const { return m_pcm.size(); }
    bool exhausted() const { return m_ended && (m_pcm.isEmpty() || (m_passes >= 0 && m_pass >= m_passes)); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return (exhausted() ? 0 : m_pcm.size() - m_at) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 wanted) override
    {
        qint64 done = 0;
        while (done < wanted && !exhausted() && m_at < m_pcm.size()) {
            const qint64 part = qMin(wanted - done, qint64(m_pcm.size()) - m_at);
            std::memcpy(data + done, m_pcm.constData() + m_at, size_t(part));
            done += part;
            m_at += part;
            wrapAtEnd();
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void wrapAtEnd()
    {
        if (m_ended && m_at == m_pcm.size() && !m_pcm.isEmpty()) {
            m_at = 0;
            ++m_pass;
        }
    }

    QByteArray m_pcm;
    bool m_ended = false;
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
    m_pcm->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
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
    // The same file again (the next ring) keeps what was decoded of it, unless the file changed meanwhile.
    if (repeats() && m_decoded && !device && !m_sourceDevice && source == m_source && !m_decodedStamp.isEmpty()
        && soundStamp(source) == m_decodedStamp) {
        endRepeating(Status::loaded);
        return;
    }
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
    const qint64 kept = m_format.bytesForDuration(kRepeatKeptMicroseconds);
    const qint64 startAt = m_format.bytesForDuration(kRepeatBufferMicroseconds);
    m_pcm->begin(kept);
    m_decodedStamp = m_sourceDevice ? QString() : soundStamp(m_source);
    auto *decoder = new QAudioDecoder(this);
    m_decoder = decoder;
    m_decoder->setAudioFormat(m_format);
    // Each handler works on its own decoder and does nothing once that one is let go of: buffers it announced
    // before may still come in.
    const quint64 run = ++m_decodeRun;
    const auto current = [this, run] { return m_decoder && m_decodeRun == run; };
    connect(decoder, &QAudioDecoder::bufferReady, this, [this, decoder, current, kept, startAt] {
        if (!current()) {
            return;
        }
        const QAudioBuffer buffer = decoder->read();
        const qint64 bytes = qMin(qint64(buffer.byteCount()), kept - m_pcm->decodedBytes());
        if (bytes > 0) {
            m_pcm->append(buffer.constData<char>(), bytes);
        }
        if (m_pcm->decodedBytes() >= kept) {
            finishDecoding(true);
        } else if (m_repeatState == State::playing && !m_sink && m_pcm->decodedBytes() >= startAt) {
            startRepeating();
        }
    });
    connect(decoder, &QAudioDecoder::finished, this, [this, current] {
        if (current()) {
            finishDecoding(false);
        }
    });
    connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
        [this, decoder, current](QAudioDecoder::Error) {
            if (!current()) {
                return;
            }
            // A file damaged further on: what was decoded before the damage repeats (it may be playing already).
            if (m_pcm->decodedBytes() > 0) {
                finishDecoding(false);
                return;
            }
            const QString reason = decoder->errorString();
            stopDecoding();
            Q_EMIT errorOccurred(reason);
            endRepeating(Status::invalid);
        });
    // Sounds of the program's resources are read from there; the decoder takes files and devices.
    QIODevice *device = m_sourceDevice;
    if (!device && m_source.scheme() == u"qrc") {
        delete m_resource;
        m_resource = new QFile(QLatin1Char(':') + m_source.path(), this);
        if (!m_resource->open(QIODevice::ReadOnly)) {
            stopDecoding();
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

// The decoder's work ends: at the end of the sound, or cut where the kept part is full.
void QtSoundPlayer::finishDecoding(bool cut)
{
    stopDecoding();
    if (m_pcm->decodedBytes() == 0) {
        Q_EMIT errorOccurred(QStringLiteral("the sound holds no audio"));
        endRepeating(Status::invalid);
        return;
    }
    m_pcm->end(cut ? m_format.framesForDuration(kRepeatFadeMicroseconds) : 0, m_format.channelCount());
    m_decoded = true;
    if (m_repeatState == State::playing && !m_sink) {
        startRepeating();
    }
}

void QtSoundPlayer::stopDecoding()
{
    if (!m_decoder) {
        return;
    }
    m_decoder->disconnect(this);
    m_decoder->stop();
    m_decoder->deleteLater();
    m_decoder = nullptr;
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
    // Stopped before the sound was all decoded: the part decoded goes, and the next play decodes it again.
    if (m_decoder) {
        stopDecoding();
        m_pcm->clear();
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
