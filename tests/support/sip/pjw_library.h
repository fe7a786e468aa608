#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tervanis::test {

// One event text posted by the native SIP library, split as the application reads it.
struct PjwEvent
{
    int type = 0;
    int id = -1;
    int code = 0;
    QString remote;
    QString text;
    qint64 port = 0;
};

// The index of the first event with that type, call id and code; -1 when there is none.
int eventIndex(const QList<PjwEvent> &events, int type, int id, int code);
// Call ids of the incoming-call events (type 3), in order.
QList<int> incomingCallIds(const QList<PjwEvent> &events);

// The native SIP library opened with dlopen the way the application opens it (next to the executable in lib/,
// then next to it, then the system search by bare name), its 24 functions looked up on first use, and the event
// texts it posts delivered on the Qt event loop (queued) in posting order.
class PjwLibrary : public QObject
{
    Q_OBJECT
public:
    static QString fileName();
    static QStringList candidatePaths();

    // The process-wide instance (the library keeps process-wide state); null when it cannot be opened.
    static PjwLibrary *shared(QString *error = nullptr);

    QString path() const { return m_path; }
    void *symbol(const char *name);

    // Hands the library our post function and the given port (exports 1 and 2), then starts it (export 3).
    int32_t startWithEvents(qint64 port = 7);

    intptr_t initVornApi(void *data);
    void setEventPort(qint64 port);
    int32_t init();
    int32_t registerAccount(const QString &user, const QString &password, const QString &domain,
        const QString &transport = QStringLiteral("tls"));
    int32_t unregisterAccount();
    int32_t reregister();
    int32_t call(const QString &target);
    int32_t answer(int32_t id);
    int32_t hangup(int32_t id);
    int32_t hold(int32_t id, bool on);
    int32_t mute(int32_t id, bool on);
    int32_t dtmf(int32_t id, const QString &digits);
    int32_t blindTransfer(int32_t id, const QString &target);
    int32_t attendedTransfer(int32_t id, int32_t other);
    int32_t merge(int32_t id, int32_t other);
    int32_t setCaptureDev(int32_t index);
    int32_t setPlaybackDev(int32_t index);
    int32_t setMicLevel(float gain);
    int32_t setSpeakerLevel(float gain);
    QString enumAudDevs();
    int32_t setCaptureDevByName(const QString &name);
    int32_t setPlaybackDevByName(const QString &name);
    int32_t useSharedCapture();
    void shutdown();
    // The library's delay from its audio clock to the loudspeaker (ms; -1 when nothing plays); -2 for a library
    // without that export.
    int32_t playbackDelayMs();
    // Since the library loaded: call frames the playback left out to give a backlog back, and the times a playback
    // stream ran dry.
    int32_t playbackFramesLeftOut();
    int32_t playbackUnderruns();

    const QList<PjwEvent> &events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    bool hasEvent(int type, int id, int code) const;
    // The latest registration code posted (0 when none).
    int lastRegistrationCode() const;
    // Call ids of type-3 events, in order.
    QList<int> incomingCallIds() const;

signals:
    void eventPosted(const tervanis::test::PjwEvent &event);

private:
    explicit PjwLibrary(void *handle, QString path);
    static void postFromLibrary(void *context, int64_t port, const char *text);
    void deliver(qint64 port, const QString &text);

    void *m_handle;
    QString m_path;
    QList<PjwEvent> m_events;
};

} // namespace tervanis::test

Q_DECLARE_METATYPE(tervanis::test::PjwEvent)
