#pragma once

#include "domain/contracts/repositories.h"
#include "domain/entities/video.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervanis {

class AppLocalizations;

// The display label of a room type; unknown types show as they are.
QString videoTypeLabel(const QString &type, const AppLocalizations &l10n);
// A room's name, or "Room <code>" when it has none.
QString videoRoomTitle(const VideoRoom &room, const AppLocalizations &l10n);
// day/month/year hours:minutes, all two-digit but the year.
QString videoDateTime(const QDateTime &local);
// A local time as UTC ISO-8601 with milliseconds and "Z", as the server expects it.
QString videoIsoUtc(const QDateTime &local);

// "daily" → "FREQ=DAILY"…; anything else the empty rule.
QString videoRecurrenceRule(const QString &repeat);
// The repeat choice of a server rule; extra parts (interval, days) are ignored.
QString videoRecurrenceFromRule(const QString &rule);

bool isVideoEmail(const QString &text);
// The valid addresses of a free text, each once, in the order typed.
QStringList parseVideoEmails(const QString &text);

// The rooms whose name or code contains the query (trimmed, case-insensitive), in the given order.
QList<VideoRoom> filterVideoRooms(const QList<VideoRoom> &rooms, const QString &query);
QList<VideoRecording> filterVideoRecordings(const QList<VideoRecording> &recordings, const QString &query);

// What the room dialog edits.
struct VideoRoomForm
{
    QString name;
    bool allowRecording = false;
    bool audioOnly = false;
    bool lobbyEnabled = false;
    bool waitForModerator = false;
    bool startAudioMuted = false;
    bool startVideoMuted = false;
    QString videoQuality = QStringLiteral("high");
    std::optional<qint64> maxParticipants;
    QString password;
    QString roomType = QStringLiteral("instant");
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    QString repeat = QStringLiteral("none");
    // The room's own rule when editing: sent back as it is while the repeat choice stays the one it shows.
    QString originalRule;

    bool scheduled() const { return roomType == QLatin1String("scheduled"); }

    static VideoRoomForm fromRoom(const VideoRoom &room);
    VideoRoomOptions createOptions() const;
    VideoRoomOptions updateOptions() const;
};

// The maximum typed in the form: a whole number, or none.
std::optional<qint64> parseVideoMax(const QString &text);

// Recording tile and totals texts.
QString videoRecordingDuration(qint64 seconds);
QString videoRecordingSize(qint64 bytes);
QString videoRecordingsTotalDuration(qint64 seconds);
QString videoRecordingsStorage(qint64 bytes);
QString videoRecordingTitle(const VideoRecording &recording, const AppLocalizations &l10n);
QString videoRecordingDetail(const VideoRecording &recording, bool showRoom);

// Meeting history texts.
QString videoSessionDate(const QString &text);
QString videoSessionTitle(const VideoSession &session, const AppLocalizations &l10n);
QString videoSessionDetail(const VideoSession &session, const AppLocalizations &l10n);
QString videoSessionsTotalTime(qint64 seconds);
QString videoSessionsAverage(double seconds);

} // namespace tervanis
