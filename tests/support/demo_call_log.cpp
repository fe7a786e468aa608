#include "support/demo_call_log.h"

#include "support/platform_standin.h"

namespace tervanis::testsupport {

namespace {

// The first match wins. A matching record without a numeric duration gives 0, which stays distinct
// from -1 for an unknown id.
qint64 callLogSeconds(const QJsonArray &list, const QString &id, const char *idKey)
{
    for (const QJsonValue &value : list) {
        const QJsonObject record = value.toObject();
        if (record.value(QLatin1String(idKey)).toString() == id) {
            return record.value("duration").toInteger();
        }
    }
    return -1;
}

} // namespace

DemoCallLog::DemoCallLog(QObject *parent) : QObject(parent)
{
    // of() finds the log again by this name; under another name each call would make a new, empty
    // log.
    setObjectName(QStringLiteral("demoCallLog"));
}

DemoCallLog &DemoCallLog::of(PlatformStandIn &standIn)
{
    auto *log = standIn.findChild<DemoCallLog *>(QStringLiteral("demoCallLog"), Qt::FindDirectChildrenOnly);
    return log ? *log : *new DemoCallLog(&standIn);
}

void DemoCallLog::addCall(const QJsonObject &cdr, qint64 recordedSeconds, const QString &recordingId)
{
    cdrs.prepend(cdr);
    if (recordedSeconds > 0) {
        const QString id = recordingId.isEmpty() ? QStringLiteral("rec-") + cdr.value("id").toString() : recordingId;
        recordings.prepend(QJsonObject {
            {"id", id}, {"uniqueid", cdr.value("uniqueid")}, {"duration", recordedSeconds}, {"format", "wav"}});
    }
}

QJsonArray DemoCallLog::recordingsOf(const QString &callId) const
{
    QJsonArray found;
    for (const QJsonValue &value : recordings) {
        const QJsonObject recording = value.toObject();
        // The first of these keys present decides alone: a recording with uniqueid "A" and call_id
        // "B" is found for "A", not for "B".
        for (const char *key : {"uniqueid", "unique_id", "call_id", "recording_id"}) {
            if (recording.contains(QLatin1String(key))) {
                if (recording.value(QLatin1String(key)).toString() == callId) {
                    found.append(recording);
                }
                break;
            }
        }
    }
    return found;
}

qint64 DemoCallLog::recordingSeconds(const QString &id) const
{
    return callLogSeconds(recordings, id, "id");
}

qint64 DemoCallLog::voicemailSeconds(const QString &id) const
{
    return callLogSeconds(voicemails, id, "id");
}

} // namespace tervanis::testsupport
