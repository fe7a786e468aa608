/*
 * Runs a real call between two engines through a test SIP server and watches on which sink of a
 * private PulseAudio daemon its sound comes out. initTestCase() points the environment at a
 * temporary directory, then starts the daemon, the media stack and the server, in that order. The
 * test drives AudioService.selectOutput() and reads the result back from the daemon's stream list,
 * so it judges where the sound goes, not what the engine reports.
 */
#include "../audio/pulse_test_daemon.h"
#include "engine_party.h"
#include "kit/sip_ws/call_media.h"
#include "kit/sip_ws/webrtc_media.h"
#include "services/telephony/audio/audio_service.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// The id is taken by value so that the coroutine frame holds its own copy; a reference to the
// temporary passed by the callers could dangle once the coroutine suspends. The service is a bare
// pointer and has to outlive the task.
QCoro::Task<> selectOutput(AudioService *service, QString id)
{
    co_await service->selectOutput(id);
}

} // namespace

// The WebSocket engine's calls play to the speaker chosen in the audio settings (AudioService.selectOutput), and
// move when the choice changes during a call. A sound server of the test's own has two outputs.
class TestSipUaEngineOutputCall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared after m_home and so destroyed before it: the daemon goes while its runtime
    // directory still exists.
    audiotest::PulseTestDaemon m_pulse;
    std::unique_ptr<KamailioWss> m_server;

    // Where the playing streams go (only the call plays here).
    QStringList playingOn() const
    {
        QStringList sinks;
        for (const audiotest::SinkStream &stream : m_pulse.sinkStreams()) {
            sinks.append(stream.sink);
        }
        return sinks;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        // Null sinks need no sound hardware. desk_speakers is the default, so a call that ignored
        // the choice of usb_headset would show up on desk_speakers and fail the first comparison.
        QVERIFY2(m_pulse.start({QStringLiteral("load-module module-null-sink sink_name=desk_speakers"),
                     QStringLiteral("load-module module-null-sink sink_name=usb_headset"),
                     QStringLiteral("set-default-sink desk_speakers")}),
            qPrintable(m_pulse.errorString()));
        QString error;
        QVERIFY2(kit::sip::WebRtcMedia::initialize(&error), qPrintable(error));
        m_server = std::make_unique<KamailioWss>(KamailioWss::Options {});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void cleanupTestCase()
    {
        kit::sip::setCallOutputDevice(QString());
        m_server.reset();
    }

    void callsFollowTheChosenOutput()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        EngineParty alice(*m_server, dir.path(), QStringLiteral("alice"), 440);
        // Bob hears through the sound server, as the application does.
        SipUaEngineOptions options;
        options.extraCaFile = m_server->caFile();
        options.media.iceAddresses = {QStringLiteral("127.0.0.1")};
        options.media.sourceDescription = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=880");
        SipUaTelephonyEngine bob(options);
        alice.registerWith(*m_server);
        QVERIFY(!finish(bob.registerAccount(EngineParty::credentials(
            m_server->url(QStringLiteral("/ws")), QStringLiteral("bob"), QStringLiteral("bobpw")))));
        QTRY_VERIFY_WITH_TIMEOUT(alice.state() == RegistrationState::registered
                && bob.currentRegistrationState() == RegistrationState::registered,
            15000);

        // The lister reports no devices, so the ids selected below have to work without appearing
        // in a device list.
        AudioService service([]() -> QCoro::Task<QList<MediaDeviceEntry>> { co_return {}; });
        QVERIFY(!finish(selectOutput(&service, QStringLiteral("usb_headset"))));

        QVERIFY(!finish(alice.engine->dial(QStringLiteral("bob"))));
        QTRY_VERIFY_WITH_TIMEOUT(bob.currentCalls().size() == 1, 10000);
        QVERIFY(!finish(bob.answer(bob.currentCalls().at(0).id)));
        QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::confirmed), 15000);
        // The stream can appear some time after the call is confirmed, hence the polling. The
        // whole list is compared: a second stream, even on the same sink, would give two entries
        // and fail.
        QTRY_COMPARE_WITH_TIMEOUT(playingOn(), QStringList {QStringLiteral("usb_headset")}, 15000);

        // Changed in the middle of the call: the call moves.
        QVERIFY(!finish(selectOutput(&service, QStringLiteral("desk_speakers"))));
        QTRY_COMPARE_WITH_TIMEOUT(playingOn(), QStringList {QStringLiteral("desk_speakers")}, 10000);
        QVERIFY(!finish(selectOutput(&service, QStringLiteral("usb_headset"))));
        QTRY_COMPARE_WITH_TIMEOUT(playingOn(), QStringList {QStringLiteral("usb_headset")}, 10000);

        // Hung up from alice's side, so bob has to learn of it over SIP before his stream goes.
        QVERIFY(!finish(alice.engine->hangup(alice.line()->id)));
        QTRY_VERIFY_WITH_TIMEOUT(bob.currentCalls().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(playingOn().isEmpty(), 10000);
        QVERIFY(!finish(bob.unregister(), 3000));
    }
};

QTEST_GUILESS_MAIN(TestSipUaEngineOutputCall)
#include "tst_sip_ua_engine_output_call.moc"
