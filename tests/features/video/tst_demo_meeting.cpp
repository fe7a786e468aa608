// The demo's meeting as scripts/run.sh starts it (scripts/demo-stack.sh, its own process) on a machine with a
// network address: the media client gathers candidates as it does for a real server (every interface, no
// loopback), joins the daily meeting, and pictures and tones go both ways: the user sees the demo's participant
// move and hears its tone, and a second person in the room sees the user's camera move and hears the user.

#include "core/theme/app_theme.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "features/video/conference/conference_screen.h"
#include "features/video/conference/conference_widgets.h"
#include "features/video/conference/meeting_screen.h"
#include "kit/http/http_client.h"
#include "kit/sfu/sfu_room.h"
#include "kit/sfu/video_view.h"
#include "services/screenshare/screen_share_controller.h"
#include "services/telephony/audio/audio_service.h"
#include "support/demo_client.h"
#include "support/demo_stack_process.h"
#include "support/loopback_sfu.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/sip/peer_process.h"
#include "support/standin_wait.h"
#include "support/test_paths.h"
#include "support/widget_snapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace tervanis;
using tervanis::testsupport::completes;
using tervanis::testsupport::DemoClient;
using tervanis::testsupport::LoopbackSfu;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::waitForTask;

namespace {

constexpr int kDemoToneHz = 660; // the demo participant's
constexpr int kUserToneHz = 440; // what the user's microphone "says"

// The share of the newest second's power (48 kHz mono S16) that lies at hz: about 1 for that tone alone, about a
// half for it mixed with another tone as loud, near 0 without it.
double demoToneShare(const QString &path, int hz)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray raw = file.readAll();
    const qsizetype window = 48000;
    if (raw.size() / 2 < window) {
        return 0;
    }
    const auto *data = reinterpret_cast<const qint16 *>(raw.constData()) + raw.size() / 2 - window;
    const double coefficient = 2 * std::cos(2 * M_PI * hz / 48000.0);
    double previous = 0;
    double beforePrevious = 0;
    double energy = 0;
    for (qsizetype i = 0; i < window; ++i) {
        const double sample = data[i];
        energy += sample * sample;
        const double next = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = next;
    }
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return energy > 0 ? power / (energy * window / 2) : 0;
}

kit::sfu::SfuMediaSettings demoClientMedia(const QString &heardFile, int toneHz)
{
    kit::sfu::SfuMediaSettings media; // no local addresses: gathered as for any server
    media.microphoneSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1").arg(toneHz);
    media.cameraSource = QStringLiteral("videotestsrc is-live=true pattern=smpte horizontal-speed=4");
    media.audioOutput = QStringLiteral("audioconvert ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! "
                                       "filesink sync=false async=false location=%1")
                            .arg(heardFile);
    return media;
}

// How long a picture sent from one room to another may take on a busy machine: with the machine's cores taken by
// other work, the user's camera reaches a second room only after tens of seconds, and its picture then changes
// every few seconds (measured up to 15 s apart), as each room's encoders get a small share of the processor.
constexpr int kBusyVideoMs = 90000;

// True when the track shows a picture that changes within windowMs.
bool picturesMove(const std::shared_ptr<kit::sfu::VideoTrack> &track, int windowMs = 5000)
{
    if (!track || !QTest::qWaitFor([&] { return !track->currentFrame().isNull(); }, 30000)) {
        return false;
    }
    const QImage first = track->currentFrame();
    return QTest::qWaitFor([&] { return track->currentFrame() != first; }, windowMs);
}

// Plain functions: string literals inside a coroutine's expressions trip this compiler.
kit::HttpRequest demoLoginRequest(const QString &email, const QString &password)
{
    kit::HttpRequest request("POST", QStringLiteral("auth/login"));
    request.body = QJsonValue(QJsonObject {{"email", email}, {"password", password}});
    return request;
}

kit::HttpRequest demoJoinRequest(const QJsonObject &session)
{
    const QByteArray token = session.value("tokens").toObject().value("access_token").toString().toUtf8();
    kit::HttpRequest request("POST", QStringLiteral("video/rooms/vr-1/join"));
    request.headers.append({"Authorization", "Bearer " + token});
    request.body = QJsonValue(QJsonObject {{"audio_enabled", true}, {"video_enabled", true}});
    return request;
}

ParticipantTile *demoTileOf(ConferenceScreen *page, const QString &identity)
{
    for (ParticipantTile *tile : page->grid()->tiles()) {
        if (tile->tile().participant.identity == identity) {
            return tile;
        }
    }
    return nullptr;
}

std::shared_ptr<kit::sfu::VideoTrack> cameraOf(const kit::sfu::SfuRoom &room, const QString &identity)
{
    for (const kit::sfu::Participant &participant : room.remoteParticipants()) {
        if (participant.identity != identity) {
            continue;
        }
        for (const kit::sfu::TrackPublication &publication : participant.trackPublications) {
            if (publication.source == kit::sfu::TrackSource::camera && publication.subscribed && publication.track) {
                return publication.track;
            }
        }
    }
    return nullptr;
}

} // namespace

class TestDemoMeeting : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_stack;
    QString m_output;
    quint16 m_port = 0;
    QString m_tlsDir;

    QString stackOutput()
    {
        m_output += QString::fromUtf8(m_stack.readAll());
        return m_output;
    }

    // A join answer of the daily meeting for another demo account, asked of the platform as its window would.
    QCoro::Task<VideoJoinInfo> joinAs(QString email, QString password)
    {
        kit::HttpClientOptions options;
        options.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1/").arg(m_port));
        options.extraCaCertificates = kit::HttpClientOptions::loadCaFile(m_tlsDir + QStringLiteral("/ca.pem"));
        kit::HttpClient client(options);
        const kit::HttpResponse login = co_await client.send(demoLoginRequest(email, password));
        const kit::HttpResponse join = co_await client.send(demoJoinRequest(login.json.toObject()));
        co_return VideoJoinInfo::fromJson(join.json.toObject());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("APPDATA", m_dir.path().toUtf8());
        m_tlsDir = testsupport::PlatformStandIn::defaultTlsDirectory();
        m_port = test::findFreePorts(1);
        // The meeting needs no PBX.
        QVERIFY2(testsupport::startDemoStack(
                     m_stack, testsupport::demoStackEnvironment(0, QString()), m_port, m_tlsDir, m_output),
            qPrintable(stackOutput()));
        QVERIFY2(stackOutput().contains(QStringLiteral("meetings")), qPrintable(stackOutput()));
    }

    void cleanupTestCase()
    {
        if (m_stack.state() != QProcess::NotRunning) {
            m_stack.terminate();
            m_stack.waitForFinished(15000);
        }
    }

    void picturesAndTonesBothWays()
    {
        if (LoopbackSfu::machineAddresses().size() < 2) {
            QSKIP("this machine has no network address besides loopback");
        }
        const QString heard = m_dir.filePath(QStringLiteral("user-heard.raw"));
        const kit::sfu::SfuMediaSettings media = demoClientMedia(heard, kUserToneHz);
        DemoClient client(m_port, m_tlsDir, nullptr,
            {sfuRoomFactoryProvider.overrideWithValue(kit::sfu::RoomFactory(
                 [media](const kit::sfu::RoomOptions &options) -> std::shared_ptr<kit::sfu::Room> {
                     return std::make_shared<kit::sfu::SfuRoom>(options, media);
                 })),
                audioDevicesProvider.overrideWith(
                    [](kit::Ref &) -> QCoro::Task<QList<AudioDevice>> { co_return {}; })});
        QVERIFY(client.signIn());

        const auto join = waitForTask(client.container().read(videoRepositoryProvider)->join("vr-1", true, true));
        QVERIFY(join.value && join.value->canConnect());
        VideoRoom room;
        room.id = QStringLiteral("vr-1");
        room.name = QStringLiteral("Reunión diaria de ventas");
        room.code = QStringLiteral("VEN-001");
        QWidget host;
        host.resize(1100, 700);
        host.show();
        QPointer<ConferenceScreen> page = new ConferenceScreen(room, *join.value, true, true, &client.container());
        page->openOver(&host);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isConnecting(), 30000);
        QVERIFY2(!page->connectionError(), qPrintable(page->connectionError().value_or(QString())));

        // The demo's participant moves on its tile and its tone is heard; the user's own tile shows the camera.
        QTRY_VERIFY_WITH_TIMEOUT(demoTileOf(page, "laura") && demoTileOf(page, "laura")->showsVideo(), 30000);
        QVERIFY(picturesMove(demoTileOf(page, "laura")->videoView()->track()));
        ParticipantTile *own = page->grid()->tiles().first();
        QTRY_VERIFY_WITH_TIMEOUT(own->tile().local && own->showsVideo(), 15000);
        QVERIFY(picturesMove(own->videoView()->track()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() > 48000 * 2 * 3, 30000);
        // Only the demo's tone: the user's own is not played back.
        QTRY_VERIFY2_WITH_TIMEOUT(demoToneShare(heard, kDemoToneHz) > 0.8 && demoToneShare(heard, kUserToneHz) < 0.05,
            qPrintable(QStringLiteral("%1 Hz: %2, %3 Hz: %4")
                           .arg(kDemoToneHz)
                           .arg(demoToneShare(heard, kDemoToneHz))
                           .arg(kUserToneHz)
                           .arg(demoToneShare(heard, kUserToneHz))),
            15000);

        // Pictures of the meeting with the application in either theme: the meeting stays dark, and the demo
        // participant's tile shows its picture moving.
        for (const auto &[mode, name] :
            {std::pair {AppBrightness::light, "light"}, std::pair {AppBrightness::dark, "dark"}}) {
            AppTheme::apply(mode);
            const QString path = test::snapshot(page, QStringLiteral("video/demo-meeting-") + QLatin1String(name));
            QVERIFY(!path.isEmpty());
            const QImage picture(path);
            QCOMPARE(picture.pixelColor(2, picture.height() / 2), MeetingColors::page());
            ParticipantTile *tile = demoTileOf(page, "laura");
            QVERIFY(tile && tile->showsVideo());
            QWidget *video = tile->videoView();
            const QImage shown = picture.copy(QRect(video->mapTo(page, QPoint(0, 0)), video->size()));
            QVERIFY(shown.pixelColor(shown.width() / 2, shown.height() / 2) != MeetingColors::tile());
            QTRY_VERIFY_WITH_TIMEOUT(video->grab().toImage().convertToFormat(shown.format()) != shown, 15000);
        }
        AppTheme::apply(AppBrightness::light);

        // Someone else in the room sees the user's camera move and hears the user's tone.
        const testsupport::DemoAccount other = PlatformDemo::accounts().at(1);
        const auto otherJoin = waitForTask(joinAs(other.email, other.password));
        QVERIFY(otherJoin.value && otherJoin.value->canConnect());
        const QString otherHeard = m_dir.filePath(QStringLiteral("other-heard.raw"));
        kit::sfu::SfuMediaSettings otherMedia = demoClientMedia(otherHeard, 0);
        kit::sfu::RoomOptions otherOptions;
        otherOptions.extraCaFile = m_tlsDir + QStringLiteral("/ca.pem"); // the demo's own authority
        kit::sfu::SfuRoom otherRoom(otherOptions, otherMedia);
        QVERIFY(waitForTask(completes(otherRoom.connect(otherJoin.value->serverUrl, otherJoin.value->token)))
                    .value.value_or(false));
        const QString user = page->room().localParticipant()->identity;
        QTRY_VERIFY_WITH_TIMEOUT(cameraOf(otherRoom, user), kBusyVideoMs);
        QVERIFY(picturesMove(cameraOf(otherRoom, user), kBusyVideoMs / 3));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(otherHeard).size() > 48000 * 2 * 3, 30000);
        // The user's tone and the demo participant's, mixed; the user's is quieter, as the meeting's noise
        // suppressor dampens a steady tone.
        QTRY_VERIFY2_WITH_TIMEOUT(
            demoToneShare(otherHeard, kUserToneHz) > 0.1 && demoToneShare(otherHeard, kDemoToneHz) > 0.3,
            qPrintable(QStringLiteral("%1 Hz: %2, %3 Hz: %4")
                           .arg(kUserToneHz)
                           .arg(demoToneShare(otherHeard, kUserToneHz))
                           .arg(kDemoToneHz)
                           .arg(demoToneShare(otherHeard, kDemoToneHz))),
            15000);
        QTRY_VERIFY_WITH_TIMEOUT(demoTileOf(page, otherRoom.localParticipant()->identity), 15000);

        QVERIFY(waitForTask(completes(otherRoom.disconnect())).value.value_or(false));
        QVERIFY(waitForTask(completes(page->leave())).value.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), 15000);

        // Joining again: the user is the same participant, once, and the participants panel lists who the tiles show.
        const auto again = waitForTask(client.container().read(videoRepositoryProvider)->join("vr-1", false, false));
        QVERIFY(again.value && again.value->canConnect());
        page = new ConferenceScreen(room, *again.value, false, false, &client.container());
        page->openOver(&host);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isConnecting() && page->room().localParticipant(), 30000);
        QCOMPARE(page->room().localParticipant()->identity, user);
        QTRY_VERIFY_WITH_TIMEOUT(demoTileOf(page, "laura"), 15000);
        QStringList tiles;
        for (ParticipantTile *tile : page->grid()->tiles()) {
            tiles << tile->tile().participant.identity;
        }
        QCOMPARE(tiles, (QStringList {user, QStringLiteral("laura")}));
        const auto inRoom = waitForTask(client.container().read(videoRepositoryProvider)->participants("vr-1"));
        QVERIFY(inRoom.value);
        QStringList listed;
        for (const VideoParticipant &participant : *inRoom.value) {
            listed << participant.id;
        }
        std::sort(listed.begin(), listed.end());
        std::sort(tiles.begin(), tiles.end());
        QCOMPARE(listed, tiles);
        QVERIFY(waitForTask(completes(page->leave())).value.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), 15000);
    }
};

QTEST_MAIN(TestDemoMeeting)
#include "tst_demo_meeting.moc"
