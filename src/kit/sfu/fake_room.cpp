/*
 * Plays a room in memory, where scripted members decide how an operation ends and others record
 * what was asked. The coroutine operations wait for nextTurn() before they look at the connection
 * or the scripted failures, so a script changed before that turn still counts. Toggles that
 * succeed go through setLocalSource(), which rewrites the local publications and emits changed().
 * connect() must have completed before a toggle or publishData() can succeed.
 */
#include "kit/sfu/fake_room.h"

#include <QCoroTimer>

#include <chrono>

namespace kit::sfu {

namespace {
// Every operation finishes on a later turn, as the network would make it.
QCoro::Task<> nextTurn()
{
    // Even a zero delay goes through the event loop, so the caller runs on before the outcome is
    // decided.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}
} // namespace

FakeRoom::FakeRoom(RoomOptions options, QObject *parent) : Room(parent), m_options(std::move(options))
{
    m_local.identity = QStringLiteral("local");
}

void FakeRoom::setLocalIdentity(const QString &identity, const QString &name)
{
    m_local.identity = identity;
    m_local.name = name;
}

// Equal identities are not looked for: after two adds of one identity, updateRemoteParticipant()
// replaces the first entry, while removeRemoteParticipant() takes out both.
void FakeRoom::addRemoteParticipant(const Participant &participant)
{
    m_remote << participant;
    Q_EMIT changed();
}

void FakeRoom::updateRemoteParticipant(const Participant &participant)
{
    for (Participant &existing : m_remote) {
        if (existing.identity == participant.identity) {
            existing = participant;
            Q_EMIT changed();
            return;
        }
    }
}

void FakeRoom::removeRemoteParticipant(const QString &identity)
{
    m_remote.removeIf([&](const Participant &p) { return p.identity == identity; });
    Q_EMIT changed();
}

void FakeRoom::receiveData(const QByteArray &payload, const QString &senderIdentity, const QString &topic)
{
    Q_EMIT dataReceived(payload, senderIdentity, topic);
}

QCoro::Task<> FakeRoom::connect(QString url, QString token)
{
    co_await nextTurn();
    // An empty message means that no failure is scripted. Throwing before anything is stored
    // leaves the url, token and connected flag as they were.
    if (!m_connectFailure.isEmpty()) {
        throw RoomError(m_connectFailure);
    }
    m_url = url;
    m_token = token;
    m_connected = true;
    Q_EMIT changed();
}

QCoro::Task<> FakeRoom::disconnect()
{
    co_await nextTurn();
    ++m_disconnects;
    m_connected = false;
    // The local publications stay in m_local. localParticipant() hides them while disconnected and
    // shows them again after the next connect().
    m_remote.clear();
    Q_EMIT changed();
}

QCoro::Task<> FakeRoom::dispose()
{
    co_await nextTurn();
    m_disposed = true;
}

std::optional<Participant> FakeRoom::localParticipant() const
{
    if (!m_connected) {
        return std::nullopt;
    }
    return m_local;
}

void FakeRoom::setLocalSource(TrackSource source, TrackKind kind, bool enabled)
{
    // Removing first makes a repeated enable replace the source's publication instead of adding a
    // second one. For a disable it is the whole change.
    m_local.trackPublications.removeIf([&](const TrackPublication &p) { return p.source == source; });
    if (enabled) {
        TrackPublication publication;
        publication.sid = QStringLiteral("TR_local_%1").arg(int(source));
        publication.kind = kind;
        publication.source = source;
        publication.subscribed = true;
        if (kind == TrackKind::video) {
            publication.track = std::make_shared<VideoTrack>();
        }
        m_local.trackPublications << publication;
    }
    Q_EMIT changed();
}

QCoro::Task<> FakeRoom::setMicrophoneEnabled(bool enabled, std::optional<AudioCaptureOptions> options)
{
    // Logged before the wait and the checks, so a request that then throws is recorded too.
    // Enabling with device id "usb" logs "microphone on device=usb".
    m_toggles << (QStringLiteral("microphone ") + QLatin1String(enabled ? "on" : "off")
        + (options ? QStringLiteral(" device=") + options->deviceId : QString()))
                     .trimmed();
    co_await nextTurn();
    if (!m_connected) {
        throw RoomError(QStringLiteral("not connected"));
    }
    if (enabled && m_microphoneFails) {
        throw RoomError(QStringLiteral("microphone unavailable"));
    }
    setLocalSource(TrackSource::microphone, TrackKind::audio, enabled);
}

QCoro::Task<> FakeRoom::setCameraEnabled(bool enabled, std::optional<VideoCaptureOptions> options)
{
    QString entry = QStringLiteral("camera ") + QLatin1String(enabled ? "on" : "off");
    if (options) {
        entry += QStringLiteral(" %1x%2@%3 %4 %5")
                     .arg(options->width)
                     .arg(options->height)
                     .arg(options->fps)
                     .arg(options->maxBitrate)
                     .arg(options->deviceId);
    }
    // An empty device id leaves a space at the end, as in "camera on 640x360@20 450000 ", which
    // the trim takes off.
    m_toggles << entry.trimmed();
    co_await nextTurn();
    if (!m_connected) {
        throw RoomError(QStringLiteral("not connected"));
    }
    // Checked before the general failure, so a missing camera wins when both are scripted. Turning
    // the camera off ignores both.
    if (enabled && m_cameraMissing) {
        throw RoomError(QStringLiteral("no camera"), RoomError::Kind::deviceMissing);
    }
    if (enabled && m_cameraFails) {
        throw RoomError(QStringLiteral("camera unavailable"));
    }
    setLocalSource(TrackSource::camera, TrackKind::video, enabled);
}

QCoro::Task<> FakeRoom::setScreenShareEnabled(bool enabled, std::optional<VideoCaptureOptions>)
{
    co_await nextTurn();
    if (!m_connected) {
        throw RoomError(QStringLiteral("not connected"));
    }
    if (enabled && m_screenOutcome == ToggleOutcome::fails) {
        throw RoomError(QStringLiteral("screen capture failed"));
    }
    // Ends as a success without a publication or changed(), so a caller must look at the
    // publications to notice.
    if (enabled && m_screenOutcome == ToggleOutcome::staysDisabled) {
        co_return;
    }
    setLocalSource(TrackSource::screenShare, TrackKind::video, enabled);
}

QCoro::Task<bool> FakeRoom::switchAudioOutput(QString deviceId)
{
    co_await nextTurn();
    if (m_failingOutputs.contains(deviceId)) {
        co_return false;
    }
    m_audioOutput = deviceId;
    co_return true;
}

QCoro::Task<> FakeRoom::publishData(QByteArray payload, QString)
{
    co_await nextTurn();
    if (!m_connected) {
        throw RoomError(QStringLiteral("not connected"));
    }
    m_published << payload;
}

} // namespace kit::sfu
