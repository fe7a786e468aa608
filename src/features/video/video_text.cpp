/*
 * Turns rooms, recordings, sessions and typed input into display text, filtered lists or request
 * options, without touching a widget. Room editing passes through VideoRoomForm: fromRoom fills
 * the form, then createOptions or updateOptions builds the request, the second by adjusting the
 * result of the first. The detail functions collect the parts that have a value and join them, so
 * a missing value leaves no stray separator.
 */
#include "features/video/video_text.h"

#include "core/i18n/app_localizations.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace tervanis {

// The comparison is exact and case-sensitive, so "Webinar" comes back unchanged instead of
// translated. An empty type gets the general room label.
QString videoTypeLabel(const QString &type, const AppLocalizations &l10n)
{
    if (type == u"instant") {
        return l10n.videoTypeInstant();
    }
    if (type == u"scheduled") {
        return l10n.videoTypeScheduled();
    }
    if (type == u"permanent") {
        return l10n.videoTypePermanent();
    }
    if (type == u"meeting") {
        return l10n.videoTypeMeeting();
    }
    if (type == u"webinar") {
        return l10n.videoTypeWebinar();
    }
    if (type == u"screen_share") {
        return l10n.videoTypeScreenShare();
    }
    return type.isEmpty() ? l10n.videoTypeRoom() : type;
}

QString videoRoomTitle(const VideoRoom &room, const AppLocalizations &l10n)
{
    return room.name.isEmpty() ? l10n.videoRoomPrefix() + room.code : room.name;
}

// Prints the clock time it is given without converting the zone, so callers convert first, as
// videoSessionDate does. 5 March 2024 at 9:07 gives 05/03/2024 09:07.
QString videoDateTime(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString videoIsoUtc(const QDateTime &local)
{
    // The Z is plain text added by hand, so toUTC has to come first; otherwise local clock time
    // would be labelled as UTC. 10:00 at UTC+2 ends in T08:00:00.000Z.
    return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString videoRecurrenceRule(const QString &repeat)
{
    if (repeat == u"daily") {
        return QStringLiteral("FREQ=DAILY");
    }
    if (repeat == u"weekly") {
        return QStringLiteral("FREQ=WEEKLY");
    }
    if (repeat == u"monthly") {
        return QStringLiteral("FREQ=MONTHLY");
    }
    return {};
}

// Looks for the frequency anywhere in the upper-cased rule, so letter case and position do not
// matter. An empty rule and a frequency the form does not offer, such as FREQ=YEARLY, both give
// "none".
QString videoRecurrenceFromRule(const QString &rule)
{
    const QString upper = rule.toUpper();
    if (upper.contains(u"FREQ=DAILY")) {
        return QStringLiteral("daily");
    }
    if (upper.contains(u"FREQ=WEEKLY")) {
        return QStringLiteral("weekly");
    }
    if (upper.contains(u"FREQ=MONTHLY")) {
        return QStringLiteral("monthly");
    }
    return QStringLiteral("none");
}

bool isVideoEmail(const QString &text)
{
    static const QRegularExpression rule(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return rule.match(text).hasMatch();
}

QStringList parseVideoEmails(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QStringList addresses;
    for (const QString &piece : text.split(separators)) {
        const QString address = piece.trimmed();
        if (isVideoEmail(address) && !addresses.contains(address)) {
            addresses.append(address);
        }
    }
    return addresses;
}

QList<VideoRoom> filterVideoRooms(const QList<VideoRoom> &rooms, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    // An empty needle would match every room anyway, so the list is returned without a pass over
    // it.
    if (needle.isEmpty()) {
        return rooms;
    }
    QList<VideoRoom> kept;
    for (const VideoRoom &room : rooms) {
        if (room.name.toLower().contains(needle) || room.code.toLower().contains(needle)) {
            kept.append(room);
        }
    }
    return kept;
}

QList<VideoRecording> filterVideoRecordings(const QList<VideoRecording> &recordings, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty()) {
        return recordings;
    }
    QList<VideoRecording> kept;
    for (const VideoRecording &recording : recordings) {
        if (recording.fileName.toLower().contains(needle) || recording.roomName.toLower().contains(needle)) {
            kept.append(recording);
        }
    }
    return kept;
}

// The password is not filled in, so it stays blank in the form; updateOptions relies on that.
VideoRoomForm VideoRoomForm::fromRoom(const VideoRoom &room)
{
    VideoRoomForm form;
    form.name = room.name;
    form.allowRecording = room.allowRecording;
    form.audioOnly = room.audioOnly;
    form.lobbyEnabled = room.lobbyEnabled;
    form.waitForModerator = room.waitForModerator;
    form.startAudioMuted = room.startWithAudioMuted;
    form.startVideoMuted = room.startWithVideoMuted;
    form.videoQuality = room.videoQuality;
    // A value below 1 leaves the form's maximum empty instead of showing a zero.
    if (room.maxParticipants >= 1) {
        form.maxParticipants = room.maxParticipants;
    }
    form.roomType = room.roomType.isEmpty() ? QStringLiteral("instant") : room.roomType;
    form.start = room.scheduledStartAt();
    form.end = room.scheduledEndAt();
    form.repeat = videoRecurrenceFromRule(room.recurrenceRule);
    form.originalRule = room.recurrenceRule;
    return form;
}

VideoRoomOptions VideoRoomForm::createOptions() const
{
    VideoRoomOptions options;
    options.name = name;
    options.roomType = roomType;
    options.allowRecording = allowRecording;
    options.audioOnly = audioOnly;
    options.lobbyEnabled = lobbyEnabled;
    options.waitForModerator = waitForModerator;
    options.startWithAudioMuted = startAudioMuted;
    options.startWithVideoMuted = startVideoMuted;
    options.videoQuality = videoQuality;
    options.maxParticipants = maxParticipants;
    options.password = password;
    // Dates and recurrence are sent for scheduled rooms only, so a start picked before switching
    // to another type is left out. Start and end are independent, and either may be missing.
    if (scheduled()) {
        if (start) {
            options.scheduledStart = videoIsoUtc(*start);
        }
        if (end) {
            options.scheduledEnd = videoIsoUtc(*end);
        }
        options.recurrenceRule = videoRecurrenceRule(repeat);
    }
    return options;
}

VideoRoomOptions VideoRoomForm::updateOptions() const
{
    VideoRoomOptions options = createOptions();
    // Clearing the type in the options does not disturb the check below, since scheduled() reads
    // the form's own roomType.
    options.roomType.clear();
    // A blank field becomes no value at all, not the empty string createOptions sets, so an
    // untouched password can be told apart from a new one.
    options.password = password.isEmpty() ? std::nullopt : std::optional<QString>(password);
    // Keeps rule parts the form cannot show. FREQ=WEEKLY;INTERVAL=2 appears as "weekly" and goes
    // back whole while that choice stands; choosing "daily" sends FREQ=DAILY. A yearly rule, shown
    // as "none", is likewise kept if left at "none".
    if (scheduled() && !originalRule.isEmpty() && repeat == videoRecurrenceFromRule(originalRule)) {
        options.recurrenceRule = originalRule;
    }
    return options;
}

// Blank text, "2.5" and a number too large for 64 bits all give none. Zero and negative numbers
// are returned as typed.
std::optional<qint64> parseVideoMax(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Minutes are not split into hours: 125 gives "2m 05s" and 3725 gives "62m 05s".
QString videoRecordingDuration(qint64 seconds)
{
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Zero or less gives an empty text. From 1048576 bytes the size is in MB with one decimal, so
// 1572864 gives "1.5 MB"; below that 2048 gives "2 KB".
QString videoRecordingSize(qint64 bytes)
{
    if (bytes < 1) {
        return {};
    }
    const double megabytes = double(bytes) / 1048576.0;
    if (megabytes >= 1) {
        return QString::number(megabytes, 'f', 1) + QStringLiteral(" MB");
    }
    return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

// Leftover seconds are dropped and minutes are not padded: 3725 gives "1h 2m", and 59 gives "0m".
QString videoRecordingsTotalDuration(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    return hours == 0 ? QStringLiteral("%1m").arg(minutes) : QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}

QString videoRecordingsStorage(qint64 bytes)
{
    const double gigabytes = double(bytes) / 1073741824.0;
    if (gigabytes >= 1) {
        return QString::number(gigabytes, 'f', 1) + QStringLiteral(" GB");
    }
    // Truncates before formatting because zero decimals would round: just under 1 GB would
    // otherwise read "1024 MB" instead of "1023 MB".
    return QString::number(std::trunc(double(bytes) / 1048576.0), 'f', 0) + QStringLiteral(" MB");
}

QString videoRecordingTitle(const VideoRecording &recording, const AppLocalizations &l10n)
{
    if (!recording.fileName.isEmpty()) {
        return recording.fileName;
    }
    return recording.roomName.isEmpty() ? l10n.videoRecording() : recording.roomName;
}

QString videoRecordingDetail(const VideoRecording &recording, bool showRoom)
{
    QStringList parts;
    if (showRoom && !recording.roomName.isEmpty()) {
        parts << recording.roomName;
    }
    if (!recording.startedAt.isEmpty()) {
        // Takes the date as written before the T, with no shift to local time, unlike
        // videoSessionDate. A text without a T is shown whole.
        parts << recording.startedAt.section(QLatin1Char('T'), 0, 0);
    }
    if (recording.durationSeconds > 0) {
        parts << videoRecordingDuration(recording.durationSeconds);
    }
    if (recording.sizeBytes > 0) {
        parts << videoRecordingSize(recording.sizeBytes);
    }
    return parts.join(QStringLiteral(" · "));
}

QString videoSessionDate(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text that does not parse still shows its part before the T instead of vanishing. Parsed
    // times are moved to the local zone before formatting.
    if (!parsed.isValid()) {
        return text.section(QLatin1Char('T'), 0, 0);
    }
    return videoDateTime(parsed.toLocalTime());
}

QString videoSessionTitle(const VideoSession &session, const AppLocalizations &l10n)
{
    if (!session.title.isEmpty()) {
        return session.title;
    }
    return session.sessionCode.isEmpty() ? l10n.videoMeeting() : l10n.videoRoomPrefix() + session.sessionCode;
}

QString videoSessionDetail(const VideoSession &session, const AppLocalizations &l10n)
{
    QStringList parts;
    if (!session.startedAt.isEmpty()) {
        parts << videoSessionDate(session.startedAt);
    }
    if (session.durationMinutes > 0) {
        parts << QString::number(session.durationMinutes) + QStringLiteral(" min");
    }
    if (session.participants > 0) {
        parts << QString::number(session.participants) + l10n.videoParticipantsSuffix();
    }
    return parts.join(QStringLiteral("  ·  "));
}

QString videoSessionsTotalTime(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    if (hours == 0) {
        return QStringLiteral("%1m").arg(seconds / 60);
    }
    return QStringLiteral("%1h %2m").arg(hours).arg((seconds % 3600) / 60);
}

// Rounds to the nearest minute with halves going up, so 90 seconds gives "2m" and 89 gives "1m".
QString videoSessionsAverage(double seconds)
{
    return QString::number(qint64(std::round(seconds / 60.0))) + QLatin1Char('m');
}

} // namespace tervanis
