#pragma once

// Sound playback on the system's default output (ringtones, alerts, recordings). Qt Multimedia plays it, and it
// lives in a module of its own, loaded the first time a player is made: Qt Multimedia brings the sound server's
// client library and its codecs with it, which a start that plays nothing never needs.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QIODevice;

namespace kit {

class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    enum class State { stopped, playing, paused };
    Q_ENUM(State)
    enum class Status { noMedia, loading, loaded, stalled, buffering, buffered, endOfMedia, invalid };
    Q_ENUM(Status)
    static constexpr int infinite = -1;

    using QObject::QObject;

    virtual void setSource(const QUrl &source) = 0;
    // Reads the sound from device (not taken over); hint only names it for the decoder.
    virtual void setSourceDevice(QIODevice *device, const QUrl &hint) = 0;
    virtual QUrl source() const = 0;
    virtual void setLoops(int loops) = 0;
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual State playbackState() const = 0;
    virtual Status mediaStatus() const = 0;

Q_SIGNALS:
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);
    void mediaStatusChanged(kit::SoundPlayer::Status status);
    void playbackStateChanged(kit::SoundPlayer::State state);
    void errorOccurred(const QString &reason);
};

// A camera as the system lists it.
struct VideoInput
{
    QString id;
    QString description;
};

// A new player owned by parent; null when the sound module cannot be loaded (the reason goes to error and to
// the log). Main thread.
SoundPlayer *createSoundPlayer(QObject *parent, QString *error = nullptr);

// The cameras; empty when the sound module cannot be loaded.
QList<VideoInput> videoInputs();

} // namespace kit
