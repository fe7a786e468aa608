#include <QTest>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include "../email/email_fixture.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/shell_selections.h"
#include "core/theme/app_theme.h"
#include "features/video/meeting_history_screen.h"
#include "features/video/mpv_video_view.h"
#include "features/video/recording_player_screen.h"
#include "features/video/recordings_view.h"
#include "features/video/room_form_dialog.h"
#include "features/video/video_center.h"
#include "features/video/video_detail.h"
#include "features/video/video_text.h"
#include "services/platform/private_temp_dir.h"
#include "shared/media/media_download.h"
#include "services/session/auth_controller.h"
#include "services/telephony/audio/pulse_test_daemon.h"
#include "shared/elided_label.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>

#include <cmath>

using namespace tervanis;
using namespace tervanis::test;
using tervanis::testsupport::StandInRequest;

namespace {

// Base path of the room routes; tests append an id, a code lookup or a sub-resource to it. Listing
// and creating share this exact path, so checks on it must also look at the request method.
const QString kRooms = QStringLiteral("/api/v1/video/rooms");

// Fills a room as the server would send it. The code goes out under both "room_code" and "code",
// and the status is "active" unless a test asks for another one, such as "ended".
QJsonObject roomJson(const QString &id, const QString &name, const QString &code, const QString &status = "active")
{
    return QJsonObject {{"id", id}, {"name", name}, {"room_code", code}, {"code", code}, {"room_type", "instant"},
        {"status", status}, {"participant_count", 3}, {"max_participants", 10}, {"video_quality", "high"}};
}

// A one-second 440 Hz tone as a WAV file: something libmpv plays without any other tool.
QByteArray toneClip()
{
    // One second at 8000 samples per second, two bytes each and one channel, gives 16000 bytes of
    // sound. That is long enough for the tests that wait until playback has passed 0.2 seconds.
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i) {
        const qint16 value = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        samples.append(reinterpret_cast<const char *>(&value), 2);
    }
    QByteArray wav("RIFF");
    // Both writers take their argument by value, so swapping the bytes in place does not touch the
    // caller's number. WAV header fields are little-endian whatever the host uses.
    const auto le32 = [&wav](quint32 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 4); };
    const auto le16 = [&wav](quint16 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 2); };
    // The RIFF size counts everything after itself except the samples as 36 bytes: 4 for "WAVE",
    // 24 for the format chunk and 8 for the data chunk's header. With 16000 bytes of samples the
    // field holds 16036.
    le32(36 + samples.size());
    wav.append("WAVEfmt ");
    // Format chunk in its fixed order: body length 16, PCM, one channel, sample rate, bytes per
    // second (8000 * 2 = 16000), bytes per frame, bits per sample. A change to the sample width or
    // channel count must be carried through the last four and the sample loop.
    le32(16); le16(1); le16(1); le32(rate); le32(rate * 2); le16(2); le16(16);
    wav.append("data");
    le32(samples.size());
    return wav + samples;
}

// Lists files at every depth, dot files included, so a hidden leftover is noticed too. Directories
// are not listed: an empty folder left behind does not change the result. The order is whatever
// the iterator yields, with no sorting.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    return files;
}

// Signed in as an agent who may manage video rooms (new room, AI summaries).
std::vector<kit::Override> videoManager()
{
    Session session;
    session.roleCode = QStringLiteral("agent");
    session.permissions = QStringList {QStringLiteral("videoconference:manage")};
    return {sessionProvider.overrideWithValue(std::optional<Session>(session))};
}

// Returns the first visible room dialog, or null when there is none yet, which lets callers poll
// it with QTRY_VERIFY. Asking for visibility matters because a dialog that was closed earlier may
// still exist as a hidden top-level widget.
RoomFormDialog *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<RoomFormDialog *>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first, and
// calls a slot once per row when a slot of the same name ending in _data exists. Fixtures are
// local to each test, so only the environment and the runtime folder live across tests.
class TestVideoSection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fixes the zone for every local time in the expectations: 14:30 on 5 March is 13:30 UTC
        // here, while 14:30 on 30 March is 12:30 UTC. Under another zone the UTC strings and the
        // displayed times would no longer match.
        qputenv("TZ", "Europe/Madrid");
        m_runtime.reset(new QTemporaryDir);
        // A runtime directory must be accessible to its owner only, so the mode is set before the
        // variable points programs at it.
        QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toUtf8());
    }

    // Each row gives a stored rule, the choice the form shows for it, and the rule an edit sends
    // when the choice is left alone. The "unknown" row matters most: FREQ=YEARLY has no matching
    // choice and shows as "none", yet it must survive the edit.
    void recurrenceRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("sent"); // what an unchanged edit sends back
        QTest::newRow("weekly with interval") << "freq=weekly;interval=2" << "weekly" << "freq=weekly;interval=2";
        QTest::newRow("daily") << "FREQ=DAILY" << "daily" << "FREQ=DAILY";
        QTest::newRow("monthly with count") << "FREQ=MONTHLY;COUNT=3" << "monthly" << "FREQ=MONTHLY;COUNT=3";
        QTest::newRow("none") << "" << "none" << "";
        QTest::newRow("unknown") << "FREQ=YEARLY" << "none" << "FREQ=YEARLY";
    }
    void recurrenceRules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, repeat);
        QFETCH(QString, sent);
        QCOMPARE(videoRecurrenceFromRule(rule), repeat);
        VideoRoom room;
        room.roomType = "scheduled";
        room.scheduledStart = "2026-03-05T13:30:00.000Z";
        room.recurrenceRule = rule;
        VideoRoomForm form = VideoRoomForm::fromRoom(room);
        form.name = "Renamed";
        QCOMPARE(form.updateOptions().recurrenceRule.value_or("<none>"), sent);
        form.repeat = "weekly";
        // Choosing weekly on a room that is already weekly keeps its full rule, interval included.
        // On any other row it replaces the rule: FREQ=MONTHLY;COUNT=3 becomes plain FREQ=WEEKLY
        // and loses its count.
        QCOMPARE(*form.updateOptions().recurrenceRule, QString(repeat == "weekly" ? sent : "FREQ=WEEKLY"));
        form.repeat = "none";
        // Choosing none sends an empty rule when the room had a recognised one. For FREQ=YEARLY,
        // which already showed as none, the original returns even though the form was switched to
        // weekly in between, so the comparison is with the room's first state and not with the
        // last choice.
        QCOMPARE(*form.updateOptions().recurrenceRule, QString(repeat == "none" ? sent : ""));
    }

    void textsAndFormats()
    {
        QCOMPARE(parseVideoEmails("a@b.co; a@b.co, nope, c@d.io A@b.co"), QStringList({"a@b.co", "c@d.io", "A@b.co"}));
        QVERIFY(!isVideoEmail("a@bco"));
        QVERIFY(!isVideoEmail("a b@c.co"));
        QCOMPARE(videoRecordingDuration(125), QString("2m 05s"));
        // Minutes do not roll over into hours for a single recording: 3725 = 62 * 60 + 5. The
        // totals further down do use hours.
        QCOMPARE(videoRecordingDuration(3725), QString("62m 05s"));
        // The unit is picked from the byte count before rounding. 1048575 bytes is one short of a
        // megabyte, so it stays in KB, and 1023.999 rounds up to 1024.
        QCOMPARE(videoRecordingSize(1048575), QString("1024 KB"));
        QCOMPARE(videoRecordingSize(1048576), QString("1.0 MB"));
        // Totals cut off the spare seconds, so 59 minutes and 59 seconds reads 59m, and hours
        // start at exactly 3600.
        QCOMPARE(videoRecordingsTotalDuration(3599), QString("59m"));
        QCOMPARE(videoRecordingsTotalDuration(3600), QString("1h 0m"));
        QCOMPARE(videoRecordingsStorage(1073741824), QString("1.0 GB"));
        QCOMPARE(videoRecordingsStorage(0), QString("0 MB"));
        QCOMPARE(videoSessionsTotalTime(3660), QString("1h 1m"));
        // Averages round to the nearest minute instead of cutting off: 89 / 60 is 1.48 and gives
        // 1m, 90 / 60 is 1.5 and gives 2m.
        QCOMPARE(videoSessionsAverage(89), QString("1m"));
        QCOMPARE(videoSessionsAverage(90), QString("2m"));
        // Text that cannot be read as a date is shown unchanged rather than blanked.
        QCOMPARE(videoSessionDate("yesterday"), QString("yesterday"));
        QCOMPARE(parseVideoMax("12"), std::optional<qint64>(12));
        // One stray letter rejects the whole input; the leading 12 is not salvaged.
        QCOMPARE(parseVideoMax("12a"), std::nullopt);
    }

    // Create and edit send the bodies the server expects; times go out in UTC across the DST change.
    void createAndEditBodies()
    {
        EmailFixture f(videoManager());
        f.standIn().on("GET", kRooms).json(QJsonObject {{"rooms", QJsonArray {roomJson("r1", "Ventas", "ABC12")}}});
        f.standIn().on("POST", kRooms).json(QJsonObject {{"room", roomJson("r9", "Nueva", "NEW99")}});
        // The reply lists two invitations although three addresses will be posted. The gap is what
        // produces "2 enviadas, 1 fallaron" in the notice below.
        f.standIn().on("POST", kRooms + "/r9/invitations/bulk").json(QJsonObject {{"invitations", QJsonArray {QJsonObject {}, QJsonObject {}}}});
        f.standIn().on("PUT", kRooms + "/:id").json(QJsonObject {{"room", roomJson("r1", "Ventas", "ABC12")}});
        auto *center = new VideoCenter(&f.host);
        center->resize(360, 700);
        center->show();

        QTRY_VERIFY(center->newRoomButton()->isVisible());
        center->newRoomButton()->click();
        RoomFormDialog *dialog = nullptr;
        // The assignment sits inside the macro so that the search is repeated on each poll; the
        // dialog opens only once the event loop has run.
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        dialog->nameField()->setText("  Comité  ");
        dialog->setRoomType("scheduled");
        dialog->setStart(QDateTime(QDate(2026, 3, 28), QTime(14, 30))); // CET, UTC+1
        dialog->setEnd(QDateTime(QDate(2026, 3, 30), QTime(14, 30))); // CEST, UTC+2
        dialog->repeatBox()->setCurrentIndex(2);
        // Setting the index from code does not emit activated, which Qt keeps for choices made by
        // the user. The test emits it by hand so that handlers tied to a user's choice run as
        // well.
        Q_EMIT dialog->repeatBox()->activated(2);
        dialog->optionBox("audioOnly")->setChecked(true);
        QVERIFY(!dialog->qualityBox()->isEnabled());
        dialog->maxField()->setText("12");
        dialog->emailsField()->setPlainText("a@b.co; a@b.co, x, c@d.io e@f.io");
        QCOMPARE(dialog->startButton()->text(), QString("28/03/2026 14:30"));
        dialog->confirmButton()->click();
        // The bulk path contains r9, the id from the create reply, so this request can only follow
        // a finished create. Waiting for it guarantees that the POST body read next has been
        // recorded.
        QTRY_COMPARE(f.standIn().requestsTo(kRooms + "/r9/invitations/bulk").size(), 1);
        QJsonObject body;
        // The list request uses the same path as the create request, so the body is picked by
        // method.
        for (const auto &request : f.standIn().requestsTo(kRooms)) {
            if (request.method == "POST") {
                body = request.json().toObject();
            }
        }
        QCOMPARE(body.value("name").toString(), QString("Comité"));
        QCOMPARE(body.value("room_type").toString(), QString("scheduled"));
        // The start and end have the same wall-clock time but lie on either side of the change on
        // 29 March: 14:30 minus one hour is 13:30, and 14:30 minus two hours is 12:30. Applying a
        // single offset to both would get one of them wrong.
        QCOMPARE(body.value("scheduled_start").toString(), QString("2026-03-28T13:30:00.000Z"));
        QCOMPARE(body.value("scheduled_end").toString(), QString("2026-03-30T12:30:00.000Z"));
        QCOMPARE(body.value("recurrence_rule").toString(), QString("FREQ=WEEKLY"));
        QCOMPARE(body.value("max_participants").toInt(), 12);
        QCOMPARE(body.value("audio_only").toBool(), true);
        // With no password entered the key must be left out altogether, not sent empty.
        QVERIFY(!body.contains("password"));
        const QJsonArray invitees = f.standIn().requestsTo(kRooms + "/r9/invitations/bulk").constFirst().json()
                                        .toObject().value("invitations").toArray();
        QCOMPARE(invitees.size(), 3);
        QTRY_COMPARE(f.notice(), QString("Sala creada · 2 enviadas, 1 fallaron"));
        QCOMPARE(f.container().read(selectedVideoProvider), std::optional<QString>("r9"));

        // Editing only the name keeps the room's own bi-weekly rule and sends no type and no password.
        VideoRoom room = VideoRoom::fromJson(roomJson("r1", "Ventas", "ABC12"));
        room.roomType = "scheduled";
        room.scheduledStart = "2026-03-30T12:30:00.000Z";
        room.recurrenceRule = "FREQ=WEEKLY;INTERVAL=2";
        // A limit of zero is shown as an empty field, and the PUT must then leave out
        // max_participants instead of sending zero.
        room.maxParticipants = 0;
        // The task is kept in a local and not waited for here, because it is this test that must
        // fill in and confirm the dialog the coroutine opens.
        QCoro::Task<> edit = editVideoRoom(center, room);
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        QCOMPARE(dialog->maxField()->text(), QString());
        QCOMPARE(dialog->repeatBox()->currentData().toString(), QString("weekly"));
        // The stored 12:30 UTC is shown in local summer time as 14:30. The PUT check below expects
        // the stored string back exactly, so showing and saving must not shift it.
        QCOMPARE(dialog->startButton()->text(), QString("30/03/2026 14:30"));
        dialog->nameField()->setText("Ventas 2");
        dialog->confirmButton()->click();
        QTRY_VERIFY(f.standIn().requestsTo(kRooms + "/r1").size() >= 1);
        const QJsonObject put = f.standIn().requestsTo(kRooms + "/r1").constFirst().json().toObject();
        QCOMPARE(put.value("name").toString(), QString("Ventas 2"));
        QCOMPARE(put.value("recurrence_rule").toString(), QString("FREQ=WEEKLY;INTERVAL=2"));
        QCOMPARE(put.value("scheduled_start").toString(), QString("2026-03-30T12:30:00.000Z"));
        QVERIFY(!put.contains("room_type"));
        QVERIFY(!put.contains("password") && !put.contains("require_password"));
        QVERIFY(!put.contains("max_participants"));
        QTRY_COMPARE(f.notice(), QString("Sala actualizada"));
    }

    // The accepted column is the number of invitations in the server's reply, with -1 standing for
    // a failed request. The wording follows that reply: three accepted for one address reads as
    // three sent, with no negative failure count, while a failed request counts each address as
    // failed.
    void invitationMessages_data()
    {
        QTest::addColumn<QString>("emails");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<QString>("message");
        QTest::newRow("one") << "a@b.co" << 1 << "Sala creada · 1 invitación enviada";
        QTest::newRow("more than asked") << "a@b.co" << 3 << "Sala creada · 3 invitaciones enviadas";
        QTest::newRow("bulk fails") << "a@b.co c@d.io" << -1 << "Sala creada · 0 enviadas, 2 fallaron";
    }
    void invitationMessages()
    {
        QFETCH(QString, emails);
        QFETCH(int, accepted);
        QFETCH(QString, message);
        EmailFixture f;
        f.standIn().on("GET", kRooms).json(QJsonObject {{"rooms", QJsonArray {}}});
        f.standIn().on("POST", kRooms).json(QJsonObject {{"room", roomJson("r9", "Nueva", "NEW99")}});
        if (accepted >= 0) {
            // Only the counts 1 and 3 can be produced here, since every non-negative value other
            // than 1 gets three objects. A row with another count needs its own array.
            f.standIn().on("POST", kRooms + "/r9/invitations/bulk").json(QJsonObject {{"invitations", QJsonArray(accepted == 1 ? QJsonArray {QJsonObject {}} : QJsonArray {QJsonObject {}, QJsonObject {}, QJsonObject {}})}});
        } else {
            // The room was already created when this fails, so the notice still begins with "Sala
            // creada".
            f.standIn().on("POST", kRooms + "/r9/invitations/bulk").status(500).json(QJsonObject {});
        }
        auto *center = new VideoCenter(&f.host);
        center->show();
        // Waits until the empty list has been answered and drawn, so the room created next does
        // not race with the first load.
        QTRY_COMPARE(center->emptyText(), QString("No hay salas. Crea una con el botón +."));
        center->newRoomButton()->click();
        RoomFormDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        dialog->nameField()->setText("Nueva");
        dialog->emailsField()->setPlainText(emails);
        dialog->confirmButton()->click();
        QTRY_COMPARE(f.notice(), message);
    }

    // A scheduled room needs a start time. Confirming without one must stop in the client with a
    // notice, before any request is made.
    void scheduledWithoutStartCreatesNothing()
    {
        EmailFixture f;
        f.standIn().on("GET", kRooms).json(QJsonObject {{"rooms", QJsonArray {}}});
        auto *center = new VideoCenter(&f.host);
        center->show();
        center->newRoomButton()->click();
        RoomFormDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        dialog->nameField()->setText("Sin hora");
        dialog->setRoomType("scheduled");
        dialog->confirmButton()->click();
        QTRY_COMPARE(f.notice(), QString("Elige la fecha y hora de inicio de la reunión."));
        // The notice has already appeared, so the confirmation was handled by now. Every recorded
        // request is checked, whatever its path, so an invitation sent without a room would be
        // caught too.
        for (const auto &request : f.standIn().requests()) {
            QVERIFY(request.method != "POST");
        }
    }

    // Join by code: trimmed and upper-cased, selects the room; an unknown code says so and keeps the text.
    void joinByCode()
    {
        EmailFixture f;
        // The rooms are chosen to tell the search fields apart. Room r1 has "ABC" in its name but
        // not in its code, while r2 has no name and can match only through its code, which also
        // gives it the title "Sala XABC1".
        f.standIn().on("GET", kRooms)
            .json(QJsonObject {{"rooms", QJsonArray {roomJson("r1", "Team ABC", "QQ1"), roomJson("r2", "", "XABC1", "ended")}}});
        // The route exists only in upper case and without spaces, so the typed "  abc12 " reaches
        // it only after being normalised.
        f.standIn().on("GET", kRooms + "/code/ABC12").json(QJsonObject {{"room", roomJson("r1", "Team ABC", "ABC12")}});
        f.standIn().on("GET", kRooms + "/code/NOPE").status(404).json(QJsonObject {{"message", "no"}});
        auto *center = new VideoCenter(&f.host);
        auto *detail = new VideoDetail(&f.host);
        center->setGeometry(0, 0, 380, 800);
        detail->setGeometry(380, 0, 820, 800);
        center->show();
        detail->show();
        QTRY_COMPARE(center->rows().size(), 2);
        QCOMPARE(center->rows().at(1)->titleLabel()->fullText(), QString("Sala XABC1"));
        // Surrounding spaces and case are ignored: " abc " fits both "Team ABC" and XABC1, while
        // "xabc" below leaves only the second room.
        center->searchField()->setText(" abc ");
        QTRY_COMPARE(center->rows().size(), 2);
        center->searchField()->setText("xabc");
        QTRY_COMPARE(center->rows().size(), 1);
        QTRY_VERIFY(center->clearSearchButton()->isVisible());
        center->clearSearchButton()->click();
        QTRY_COMPARE(center->rows().size(), 2);
        QVERIFY(!center->clearSearchButton()->isVisible());

        center->joinByCode()->field()->setText("  abc12 ");
        center->joinByCode()->go();
        QTRY_COMPARE(f.container().read(selectedVideoProvider), std::optional<QString>("r1"));
        QVERIFY(f.container().read(drillInProvider));
        // The field is emptied only after a successful join. After the unknown code further down,
        // the text stays for correction and the earlier selection, r1, is untouched.
        QCOMPARE(center->joinByCode()->field()->text(), QString());
        QTRY_VERIFY(detail->showsRoom());
        QCOMPARE(detail->titleLabel()->text(), QString("Team ABC"));

        center->joinByCode()->field()->setText("nope");
        center->joinByCode()->go();
        QTRY_COMPARE(f.notice(), QString("No existe una sala con ese código"));
        QCOMPARE(center->joinByCode()->field()->text(), QString("nope"));
        QCOMPARE(f.container().read(selectedVideoProvider), std::optional<QString>("r1"));

        // The list is 380 wide and the detail pane 820, so 1200 shows both panes side by side in
        // the picture.
        f.host.resize(1200, 800);
        snapshot(&f.host, "video_list_room_open_light");
    }

    void invitationsAndLink()
    {
        EmailFixture f;
        f.standIn().on("GET", kRooms).json(QJsonObject {{"rooms", QJsonArray {roomJson("42", "Ventas", "ABC12")}}});
        // The two guests cover different cases: one has expired, the other has an empty status and
        // no name. The resend button must be missing on the first and present on the second, which
        // shows that an empty status counts as still open.
        f.standIn().on("GET", kRooms + "/42/invitations").json(QJsonObject {{"invitations", QJsonArray {
            QJsonObject {{"id", "i1"}, {"email", "ana@x.es"}, {"name", "Ana"}, {"status", "expired"}},
            QJsonObject {{"id", "i2"}, {"email", "bo@x.es"}, {"status", ""}}}}});
        f.standIn().on("POST", kRooms + "/42/invitations").json(QJsonObject {{"invitation", QJsonObject {{"id", "i3"}}}});
        f.standIn().on("POST", "/api/v1/video/invitations/i2/resend").json(QJsonObject {});
        f.standIn().on("GET", kRooms + "/42/recordings").json(QJsonObject {{"recordings", QJsonArray {}}});
        f.container().set(selectedVideoProvider, std::optional<QString>("42"));
        auto *detail = new VideoDetail(&f.host);
        detail->resize(700, 900);
        detail->show();
        QTRY_VERIFY(detail->showsRoom());
        // The link is built from the room's id, 42, and not from its code ABC12.
        QVERIFY(detail->linkCard()->url().endsWith("/meeting/42"));
        detail->linkCard()->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), detail->linkCard()->url());
        QCOMPARE(detail->linkCard()->copyButton()->text(), QString("Copiado"));
        // The button goes back to its first label by itself after a while, so the wait is longer
        // than the default.
        QTRY_COMPARE_WITH_TIMEOUT(detail->linkCard()->copyButton()->text(), QString("Copiar enlace"), 15000);

        InviteSection *invite = detail->inviteSection();
        QTRY_COMPARE(invite->invitationRows().size(), 2);
        QCOMPARE(invite->guestsCaption()->text(), QString("Invitados (2)"));
        QVERIFY(!invite->invitationRows().at(0)->findChild<QToolButton *>("resend"));
        QVERIFY(invite->invitationRows().at(1)->findChild<QToolButton *>("resend"));
        invite->invitationRows().at(1)->findChild<QToolButton *>("resend")->click();
        QTRY_COMPARE(f.notice(), QString("Reenviada a bo@x.es"));

        invite->emailField()->setText("bad@nodot");
        invite->invite();
        QTRY_COMPARE(f.notice(), QString("Correo no válido"));
        // Collects only the POST requests, since loading the guest list uses the same path. The
        // resend above has a path of its own and is not counted either.
        const auto posts = [&f] {
            QList<StandInRequest> found;
            for (const auto &r : f.standIn().requestsTo(kRooms + "/42/invitations")) {
                if (r.method == "POST") {
                    found << r;
                }
            }
            return found;
        };
        // The malformed address was refused before anything was sent. This has to be checked ahead
        // of the valid invitation, which adds a POST.
        QCOMPARE(posts().size(), 0);
        invite->emailField()->setText("  new@x.es ");
        // Pressing Return in the name field submits as well, not just the invite call used above.
        QTest::keyClick(invite->nameField(), Qt::Key_Return);
        QTRY_COMPARE(f.notice(), QString("Invitación enviada a new@x.es"));
        QCOMPARE(posts().constFirst().json()["email"].toString(),
            QString("new@x.es"));
        QCOMPARE(invite->emailField()->text(), QString());
    }

    // The player downloads into a file of its own in the private folder, plays it, and removes it on close;
    // a hostile id never leaves that folder.
    void playerDownloadsPlaysAndCleansUp_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("plain") << "rec-1";
        QTest::newRow("hostile") << "../../x";
    }
    void playerDownloadsPlaysAndCleansUp()
    {
        QFETCH(QString, id);
        audiotest::PulseTestDaemon pulse;
        // A null sink gives libmpv a working audio output on machines without sound hardware.
        QVERIFY2(pulse.start({QStringLiteral("load-module module-null-sink sink_name=speaker")}), qPrintable(pulse.errorString()));
        EmailFixture f;
        // The bytes are a WAV file although the type says MP4; libmpv goes by the content, so the
        // clip still plays.
        f.standIn().on("GET", "/api/v1/video/recordings/:id/download").bytes(toneClip(), "video/mp4");
        const QString privateDir = privateTempDir();
        QVERIFY(!privateDir.isEmpty());
        // Taken after the audio daemon has started and the private folder has been asked for, so
        // files they create belong to the baseline and do not look like leftovers of the player.
        const QStringList before = filesUnder(m_runtime->path());

        VideoRecording recording;
        recording.id = id;
        auto *screen = new RecordingPlayerScreen(recording);
        screen->openOver(&f.host);
        QCOMPARE(screen->title(), QString("Grabación"));
        // Either outcome ends the wait. A failure is acceptable only for the hostile id, which the
        // comparison inside the branch enforces; the plain id must go on to play.
        QTRY_VERIFY_WITH_TIMEOUT(screen->player() != nullptr || screen->failure(), 10000);
        if (!screen->player()) {
            // The server had nothing under that id: nothing was written anywhere.
            QCOMPARE(id, QString("../../x"));
            QCOMPARE(filesUnder(m_runtime->path()), before);
            screen->close();
            return;
        }
        QVERIFY(!screen->progressText().isEmpty());
        const QString file = screen->temporaryFile();
        QCOMPARE(QFileInfo(file).absolutePath(), privateDir);
        // The file name must not be derived from the recording's id, so separators in an id cannot
        // steer the path.
        QVERIFY(!file.contains(id));
        QVERIFY(QFile::exists(file));
        // A position that moves on proves that the clip is being decoded and played, which the
        // mere existence of a player would not.
        QTRY_VERIFY_WITH_TIMEOUT(screen->player()->position() > 0.2, 10000);
        QCOMPARE(screen->player()->audioOutput(), QString("pulse"));
        QVERIFY(!screen->failure());
        snapshot(&f.host, "video_player");
        // The guarded pointer turns null when the screen is destroyed. Waiting for that, and not
        // just for close to return, comes first because the file checks below do not poll.
        QPointer<RecordingPlayerScreen> guard(screen);
        screen->close();
        QTRY_VERIFY(guard.isNull());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(filesUnder(m_runtime->path()), before);
    }

    void playerFailures()
    {
        EmailFixture f;
        f.standIn().on("GET", "/api/v1/video/recordings/empty/download").bytes(QByteArray(), "video/mp4");
        f.standIn().on("GET", "/api/v1/video/recordings/gone/download").status(500).json(QJsonObject {});
        f.standIn().on("GET", "/api/v1/video/recordings/junk/download").bytes("not a media file at all", "video/mp4");
        // The three replies fail at different stages: nothing to play, a server error, and bytes
        // that download well but cannot be decoded. Each has its own message.
        const struct
        {
            const char *id;
            const char *message;
        } cases[] = {{"empty", "La grabación está vacía o no está disponible."}, {"gone", "No se pudo cargar la grabación."},
            {"junk", "No se pudo reproducir la grabación."}};
        for (const auto &c : cases) {
            VideoRecording recording;
            recording.id = c.id;
            auto *screen = new RecordingPlayerScreen(recording);
            screen->openOver(&f.host);
            QTRY_VERIFY_WITH_TIMEOUT(screen->failure().has_value(), 10000);
            QCOMPARE(screen->message(), QString(c.message));
            const QString reason = *screen->failure();
            // The first failure is final: a later report must not replace the reason already
            // shown.
            screen->fail("load");
            QCOMPARE(*screen->failure(), reason);
            screen->close();
        }
        // Polled because removal may finish after close returns. It expects the private folder to
        // hold no files at all, so a test that leaves one there would make this one fail.
        QTRY_COMPARE(filesUnder(privateTempDir()), QStringList());
    }

    // End room asks first: cancelling sends nothing; confirming deletes the room and says so.
    void endRoomAfterConfirmation()
    {
        EmailFixture f(videoManager());
        f.standIn().on("GET", kRooms).json(QJsonObject {{"rooms", QJsonArray {roomJson("42", "Ventas", "ABC12")}}});
        f.standIn().on("GET", kRooms + "/42/invitations").json(QJsonObject {{"invitations", QJsonArray {}}});
        f.standIn().on("GET", kRooms + "/42/recordings").json(QJsonObject {{"recordings", QJsonArray {}}});
        f.standIn().on("DELETE", kRooms + "/42").json(QJsonObject {{"ok", true}});
        f.container().set(selectedVideoProvider, std::optional<QString>("42"));
        auto *detail = new VideoDetail(&f.host);
        detail->resize(700, 900);
        detail->show();
        QTRY_VERIFY(detail->showsRoom());
        // Counts by method, so that a request of another kind on the room's path is not taken for
        // a deletion.
        const auto deletes = [&f] {
            int count = 0;
            for (const auto &r : f.standIn().requestsTo(kRooms + "/42")) {
                count += r.method == "DELETE" ? 1 : 0;
            }
            return count;
        };
        // Cancelling comes first so that the single DELETE counted at the end can only stem from
        // the confirmed round.
        for (const bool confirm : {false, true}) {
            detail->deleteRoom();
            QMessageBox *box = nullptr;
            QTRY_VERIFY((box = f.host.findChild<QMessageBox *>("endRoomConfirm")) != nullptr && box->isVisible());
            QVERIFY(box->text().contains("Ventas"));
            QPointer<QMessageBox> guard(box);
            if (confirm) {
                box->findChild<QPushButton *>("confirmEnd")->click();
            } else {
                box->reject();
            }
            // The old question must be gone before the next round, since the lookup by object name
            // could otherwise find it again.
            QTRY_VERIFY(guard.isNull());
        }
        QTRY_COMPARE(f.notice(), QString("Sala terminada."));
        QCOMPARE(deletes(), 1); // the cancelled question sent nothing
    }

    // A tile's download fetches the recording and writes it where the save dialog says, under a plain name.
    void recordingTileDownload()
    {
        EmailFixture f(videoManager());
        f.standIn().on("GET", "/api/v1/video/recordings").json(QJsonObject {{"recordings", QJsonArray {
            QJsonObject {{"id", "a"}, {"status", "completed"}, {"file_name", "../reunion.mp4"}, {"room_name", "Ventas"}}}}});
        f.standIn().on("GET", "/api/v1/video/recordings/stats").json(QJsonObject {{"stats", QJsonObject {}}});
        f.standIn().on("GET", "/api/v1/video/recordings/a/download").bytes(toneClip(), "video/mp4");
        QTemporaryDir target;
        QString suggested;
        // Replaces the save dialog with one that notes the suggested name and answers at once with
        // a path in the temporary folder. It refers to locals of this test, so it is taken out
        // again before they go out of scope.
        setSaveFileDialog([&](QString, QString name) -> QCoro::Task<std::optional<QString>> {
            suggested = name;
            co_return std::optional<QString>(target.filePath(name));
        });
        auto *screen = new RecordingsScreen;
        screen->openOver(&f.host);
        QTRY_COMPARE(screen->tiles().size(), 1);
        screen->tiles().at(0)->downloadButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.notice().startsWith("Guardado en "), 15000);
        // The server's name was "../reunion.mp4"; joined to the folder as it stands, it would
        // point outside it.
        QVERIFY(!suggested.contains('/'));
        QFile saved(target.filePath(suggested));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), toneClip());
        // The tile may clear its busy state slightly after the notice appears, hence the polling.
        QTRY_VERIFY(!screen->tiles().at(0)->isDownloading());
        setSaveFileDialog({});
        screen->close();
    }

    void recordingsAndHistoryScreens()
    {
        EmailFixture f(videoManager());
        // Every recording gets the same length and size, which the first tile shows as 2m 05s and
        // 500 KB (512000 / 1024).
        const auto rec = [](const QString &id, const QString &status, const QString &file, const QString &room) {
            return QJsonObject {{"id", id}, {"status", status}, {"file_name", file}, {"room_name", room},
                {"started_at", "2026-03-05T10:00:00Z"}, {"duration", 125}, {"file_size", 512000}};
        };
        f.standIn().on("GET", "/api/v1/video/recordings").json(QJsonObject {{"recordings", QJsonArray {
            rec("a", "completed", "reunion.mp4", "Ventas"), rec("b", "active", "", "Soporte"),
            rec("c", "uploading", "", ""), rec("d", "failed", "x.mp4", "Ñandú")}}});
        f.standIn().on("GET", "/api/v1/video/recordings/stats").json(QJsonObject {{"stats", QJsonObject {
            {"total_recordings", 4}, {"total_duration", 3600}, {"total_size", 1073741824}}}});
        auto *screen = new RecordingsScreen;
        screen->openOver(&f.host);
        QTRY_COMPARE(screen->tiles().size(), 4);
        QCOMPARE(screen->tiles().at(0)->detail(), QString("Ventas · 2026-03-05 · 2m 05s · 500 KB"));
        QVERIFY(!screen->tiles().at(0)->summaryButton()->isHidden());
        QCOMPARE(screen->tiles().at(1)->trailingText(), QString("Grabando…"));
        // The title falls back step by step: without a file name the room name is used, and with
        // neither the tile says "Grabación".
        QCOMPARE(screen->tiles().at(1)->title(), QString("Soporte"));
        QCOMPARE(screen->tiles().at(2)->trailingText(), QString("Procesando…"));
        QCOMPARE(screen->tiles().at(2)->title(), QString("Grabación"));
        QCOMPARE(screen->tiles().at(3)->trailingText(), QString("Fallida"));
        QTRY_COMPARE(screen->statsCard()->values(), QStringList({"4", "1h 0m", "1.0 GB"}));
        screen->searchField()->setText("VENTAS");
        QTRY_COMPARE(screen->tiles().size(), 1);
        // Search ignores case but not accents: "VENTAS" finds Ventas, while "nandu" does not find
        // "Ñandú".
        screen->searchField()->setText("nandu");
        QTRY_COMPARE(screen->emptyText(), QString("Ninguna grabación coincide."));
        screen->clearButton()->click();
        QTRY_COMPARE(screen->tiles().size(), 4);
        screen->close();

        // The first session has nothing usable and must still get a tile, with a default title and
        // an empty detail line. The second has no end time, which is what marks it as live.
        f.standIn().on("GET", "/api/v1/video/sessions").json(QJsonObject {{"sessions", QJsonArray {
            QJsonObject {{"title", ""}, {"session_code", ""}, {"started_at", ""}, {"ended_at", "x"}},
            QJsonObject {{"title", "Diaria"}, {"started_at", "2026-03-05T13:30:00Z"}, {"duration_minutes", 30},
                {"total_participants", 4}}}}});
        f.standIn().on("GET", "/api/v1/video/sessions/stats").json(QJsonObject {{"stats", QJsonObject {
            {"total_sessions", 2}, {"total_duration", 3599}, {"unique_users", 5}, {"avg_duration", 90.0}}}});
        auto *history = new MeetingHistoryScreen;
        history->openOver(&f.host);
        QTRY_COMPARE(history->tiles().size(), 2);
        QCOMPARE(history->tiles().at(0)->property("title").toString(), QString("Reunión"));
        QCOMPARE(history->tiles().at(0)->property("detail").toString(), QString());
        QVERIFY(history->tiles().at(1)->property("live").toBool());
        QCOMPARE(history->tiles().at(1)->property("detail").toString(), QString("05/03/2026 14:30  ·  30 min  ·  4 participantes"));
        // The figures pass through the same rounding as above: 3599 seconds in total is cut to
        // 59m, while an average of 90 seconds rounds up to 2m.
        QTRY_COMPARE(history->statsCard()->values(), QStringList({"2", "59m", "2m", "5"}));
    }

    // Names, addresses, titles and file names come from the platform: a "<b>" in them is shown as typed, never
    // read as markup, on every screen of the section and in the "End room" question.
    void remoteTextIsPlain()
    {
        const QString hostile = QStringLiteral("<b>Ventas</b>");
        // A QLabel left at its default format guesses from the text and would render the tags, so
        // each label showing one must be set to plain text. The minimum count keeps the check from
        // passing when nothing was displayed. A failed check leaves only this lambda; the test is
        // marked failed but runs on.
        const auto verifyPlain = [&hostile](QWidget *root, int atLeast) {
            int shown = 0;
            for (QLabel *label : root->findChildren<QLabel *>()) {
                if (label->text().contains(QStringLiteral("<b>"))) {
                    ++shown;
                    QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
                }
            }
            QVERIFY2(shown >= atLeast, qPrintable(QStringLiteral("%1 labels show %2").arg(shown).arg(hostile)));
        };
        EmailFixture f(videoManager());
        f.standIn().on("GET", kRooms).json(QJsonObject {{"rooms", QJsonArray {roomJson("42", hostile, "<b>C1</b>")}}});
        f.standIn()
            .on("GET", kRooms + "/42/invitations")
            .json(QJsonObject {{"invitations",
                QJsonArray {QJsonObject {
                    {"id", "i1"}, {"email", "<b>ana@x.es</b>"}, {"name", "<b>Ana</b>"}, {"status", "pending"}}}}});
        f.standIn()
            .on("GET", kRooms + "/42/recordings")
            .json(QJsonObject {{"recordings",
                QJsonArray {QJsonObject {
                    {"id", "a"}, {"status", "completed"}, {"file_name", "<b>r.mp4</b>"}, {"room_name", hostile}}}}});
        f.container().set(selectedVideoProvider, std::optional<QString>("42"));
        auto *detail = new VideoDetail(&f.host);
        detail->resize(700, 900);
        detail->show();
        QTRY_VERIFY(detail->showsRoom());
        QTRY_COMPARE(detail->inviteSection()->invitationRows().size(), 1);
        verifyPlain(detail, 3); // title, code, invitee
        detail->deleteRoom();
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = f.host.findChild<QMessageBox *>("endRoomConfirm")) != nullptr && box->isVisible());
        QVERIFY(box->text().contains(hostile));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QPointer<QMessageBox> guard(box);
        box->reject();
        // The question is closed and destroyed before the other screens open over the same host.
        QTRY_VERIFY(guard.isNull());

        f.standIn()
            .on("GET", "/api/v1/video/recordings")
            .json(QJsonObject {{"recordings",
                QJsonArray {QJsonObject {
                    {"id", "a"}, {"status", "completed"}, {"file_name", "<b>r.mp4</b>"}, {"room_name", hostile}}}}});
        f.standIn().on("GET", "/api/v1/video/recordings/stats").json(QJsonObject {{"stats", QJsonObject {}}});
        auto *recordings = new RecordingsScreen;
        recordings->openOver(&f.host);
        QTRY_COMPARE(recordings->tiles().size(), 1);
        verifyPlain(recordings, 1);
        recordings->close();

        f.standIn()
            .on("GET", "/api/v1/video/sessions")
            .json(QJsonObject {{"sessions",
                QJsonArray {QJsonObject {
                    {"title", hostile}, {"started_at", "2026-03-05T13:30:00Z"}, {"duration_minutes", 30}}}}});
        f.standIn().on("GET", "/api/v1/video/sessions/stats").json(QJsonObject {{"stats", QJsonObject {}}});
        auto *history = new MeetingHistoryScreen;
        history->openOver(&f.host);
        QTRY_COMPARE(history->tiles().size(), 1);
        verifyPlain(history, 1);
        history->close();
    }

    // The same screens in the dark theme, built after the switch (their colours are read when they are made).
    void darkPictures()
    {
        AppTheme::apply(AppBrightness::dark);
        {
            // The inner block ends the fixture and its widgets while the dark theme is still
            // active; only then does the last line restore the light theme for the tests that
            // follow.
            EmailFixture f(videoManager());
            f.standIn().on("GET", kRooms).json(QJsonObject {{"rooms", QJsonArray {roomJson("42", "Ventas", "ABC12"),
                roomJson("43", "Soporte", "XYZ99", "ended")}}});
            f.standIn().on("GET", kRooms + "/42/invitations").json(QJsonObject {{"invitations", QJsonArray {
                QJsonObject {{"id", "i1"}, {"email", "ana@x.es"}, {"name", "Ana"}, {"status", "pending"}}}}});
            f.standIn().on("GET", kRooms + "/42/recordings").json(QJsonObject {{"recordings", QJsonArray {}}});
            f.container().set(selectedVideoProvider, std::optional<QString>("42"));
            auto *center = new VideoCenter(&f.host);
            auto *detail = new VideoDetail(&f.host);
            center->setGeometry(0, 0, 380, 820);
            detail->setGeometry(380, 0, 820, 820);
            center->show();
            detail->show();
            QTRY_COMPARE(center->rows().size(), 2);
            QTRY_VERIFY(detail->showsRoom());
            QTRY_COMPARE(detail->inviteSection()->invitationRows().size(), 1);
            snapshot(&f.host, "video_list_room_open_dark");

            // The dialog works on this form through a pointer, so the form is declared first and
            // outlives it.
            VideoRoomForm form;
            form.roomType = "scheduled";
            form.start = QDateTime(QDate(2026, 3, 5), QTime(14, 30));
            RoomFormDialog dialog("Nueva sala", "Crear", &form, true, &f.host);
            dialog.resize(520, 980);
            dialog.show();
            snapshot(&dialog, "video_room_form_dark");
            dialog.close();

            audiotest::PulseTestDaemon pulse;
            QVERIFY2(pulse.start({QStringLiteral("load-module module-null-sink sink_name=speaker")}), qPrintable(pulse.errorString()));
            f.standIn().on("GET", "/api/v1/video/recordings/:id/download").bytes(toneClip(), "video/mp4");
            VideoRecording recording;
            recording.id = "rec-1";
            recording.roomName = "Ventas";
            auto *screen = new RecordingPlayerScreen(recording);
            screen->openOver(&f.host);
            QTRY_VERIFY_WITH_TIMEOUT(screen->player() != nullptr && screen->player()->position() > 0.2, 15000);
            snapshot(&f.host, "video_player_dark");
            QPointer<RecordingPlayerScreen> guard(screen);
            screen->close();
            // The player must be gone before the block ends, because the audio daemon, declared
            // after the fixture, is the first of the two to be destroyed.
            QTRY_VERIFY(guard.isNull());
        }
        AppTheme::apply(AppBrightness::light);
    }

    // Light counterpart of the dark form picture, with the same values and size so that the two
    // can be compared. It runs after darkPictures and relies on the light theme restored there.
    void roomFormPicture()
    {
        EmailFixture f;
        VideoRoomForm form;
        form.roomType = "scheduled";
        form.start = QDateTime(QDate(2026, 3, 5), QTime(14, 30));
        RoomFormDialog dialog("Nueva sala", "Crear", &form, true, &f.host);
        dialog.resize(520, 980);
        dialog.show();
        snapshot(&dialog, "video_room_form_light");
    }

private:
    // Held for the whole run because XDG_RUNTIME_DIR points into it; destroying it deletes the
    // folder and its contents.
    std::unique_ptr<QTemporaryDir> m_runtime;
};

// Creates the application object before the tests run. The generated moc source is included below
// because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestVideoSection)
#include "tst_video_section.moc"
