#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

namespace tervanis::testsupport {

class PlatformStandIn;

// The demo's call history with its recordings and the agent's voicemail, as the platform keeps them: the call
// routes serve them and the demo PBX adds the calls it carries.
class DemoCallLog : public QObject
{
    Q_OBJECT
public:
    // The stand-in's log, made on first use and owned by the stand-in.
    static DemoCallLog &of(PlatformStandIn &standIn);

    QJsonArray cdrs; // newest first
    QJsonArray recordings;
    QJsonArray voicemails;

    // A call record, newest first, and its recording when recordedSeconds > 0 ("rec-" and the call's id unless
    // named).
    void addCall(const QJsonObject &cdr, qint64 recordedSeconds, const QString &recordingId = {});
    // The recordings of one call (their "uniqueid" is the call's).
    QJsonArray recordingsOf(const QString &callId) const;
    // The seconds a recording or a voicemail lasts; -1 when there is none with that id.
    qint64 recordingSeconds(const QString &id) const;
    qint64 voicemailSeconds(const QString &id) const;

private:
    explicit DemoCallLog(QObject *parent);
};

} // namespace tervanis::testsupport
