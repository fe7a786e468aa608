#include <QProcessEnvironment>
#include <QTest>
#include <QVector>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "data/repositories/api_call_recordings_repository.h"
#include "data/repositories/api_conversation_repository.h"
#include "data/repositories/api_directory_repository.h"
#include "data/repositories/api_email_repository.h"
#include "data/repositories/api_internal_chat_repository.h"
#include "data/repositories/api_recents_repository.h"
#include "data/repositories/api_sms_repository.h"
#include "data/repositories/supervisor_repository.h"
#include "domain/entities/conversation.h"
#include "kit/http/http_client.h"
#include "services/supervisor/supervisor_service.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/sip_ws/sip_ua_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/demo_client.h"
#include "support/demo_sip.h"
#include "support/demo_stack_process.h"
#include "support/platform_standin.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_library.h"
#include "support/sip/pjw_peer.h"
#include "support/sip/peer_process.h"
#include "support/sip/tone_analysis.h"
#include "support/standin_wait.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace tervanis;
using tervanis::test::rmsLevel;
using tervanis::test::sliceSeconds;
using tervanis::testsupport::completes;
using tervanis::testsupport::DemoClient;
using tervanis::testsupport::DemoSipStack;
using tervanis::testsupport::waitForTask;

namespace {

constexpr int kAgentTone = 1000; // what the agent's microphone "says"; the demo's tone party says 440 Hz
constexpr int kColleagueTone = 700; // what the colleague the agent consults says

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // "pid (comm) state ppid ...": the command may hold spaces, so read after its closing parenthesis.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

// Every process below root, root included.
QList<qint64> processTree(qint64 root)
{
    QList<qint64> tree {root};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool grew = true;
    while (grew) {
        grew = false;
        for (const QString &entry : entries) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (numeric && !tree.contains(pid) && tree.contains(parentOf(pid))) {
                tree.append(pid);
                grew = true;
            }
        }
    }
    return tree;
}

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

// What scripts/run.sh starts in stand-in mode (scripts/demo-stack.sh: the stand-in with the demo PBX and its
// parties), used by the application as an agent would: sign in, registration, a call to the tone party heard by
// frequency, the echo party, the busy party, a demo call in, and nothing left running afterwards.
class TestDemoStackCall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_stack;
    QString m_stackOutput;
    QString m_heard;
    quint16 m_port = 0;
    quint16 m_sipPorts = 0; // UDP, TLS, WSS and control, in a row: free ports, so that a running demo is left alone
    QProcessEnvironment m_environment;
    std::unique_ptr<DemoClient> m_client;
    kit::Subscription m_registrationWatch;
    kit::Subscription m_callWatch;
    std::unique_ptr<test::BaresipPeer> m_supervisor; // the supervisor's phone, registered at the demo PBX

    CallController &calls() { return m_client->container().notifier(callControllerProvider); }
    std::optional<ActiveCall> currentCall() { return m_client->container().read(callControllerProvider); }

    QString stackOutput()
    {
        m_stackOutput += QString::fromUtf8(m_stack.readAll());
        return m_stackOutput;
    }

    QVector<qint16> heardSince(qsizetype byteOffset) { return test::readRawSamples(m_heard, byteOffset); }

    qsizetype heardBytes() const { return QFileInfo(m_heard).size(); }

    // Dials target and waits until the call is up; the offset in the recording where it came up, or -1.
    qsizetype dialUntilConfirmed(const QString &target)
    {
        const auto dialled = waitForTask(completes(calls().dialNumber(target)));
        if (dialled.error) {
            return -1;
        }
        if (!QTest::qWaitFor([this] { return currentCall() && currentCall()->state == CallState::confirmed; }, 15000)) {
            return -1;
        }
        return heardBytes();
    }

    // Waits until seconds of the call have been heard (8 kHz, 16-bit).
    bool waitHeard(qsizetype since, double seconds)
    {
        return QTest::qWaitFor([&] { return heardBytes() - since >= qsizetype(seconds * 16000); }, 15000);
    }

    // True once the agent's extension is registered (the indicator's green).
    bool registered()
    {
        return QTest::qWaitFor(
            [this] {
                const auto state = m_client->container().read(registrationStatusProvider);
                return state.hasValue() && state.value() == RegistrationState::registered;
            },
            20000);
    }

    std::shared_ptr<kit::HttpClient> platformClient() { return std::make_shared<kit::HttpClient>(apiClientOptions()); }

    QList<RecentCall> recents()
    {
        ApiRecentsRepository repository(platformClient());
        return waitForTask(repository.listRecents(QStringLiteral("ext-demo-1001")))
            .value.value_or(QList<RecentCall> {});
    }

    // A party calls the agent with the demo's script; the agent answers (and records, when asked) and hangs up
    // after three seconds. What the agent heard from half a second in; empty when the call did not come up.
    QVector<qint16> answerDemoCall(const QString &extension, const QString &name, bool record = false)
    {
        QProcess call;
        call.setProcessEnvironment(m_environment);
        call.start(QStringLiteral("bash"), {testsupport::sourcePath(QStringLiteral("scripts/demo-call.sh")), extension});
        const bool rang = QTest::qWaitFor(
            [this] { return currentCall() && currentCall()->state == CallState::incoming; }, 15000);
        // The script may have ended while the phone was waited for: waitForFinished() then says false.
        const bool ended = call.state() == QProcess::NotRunning || call.waitForFinished(15000);
        if (!ended || call.exitStatus() != QProcess::NormalExit || call.exitCode() != 0 || !rang
            || currentCall()->remoteNumber != extension || currentCall()->remoteName != name) {
            qWarning().noquote() << call.readAllStandardOutput() << call.readAllStandardError();
            return {};
        }
        if (waitForTask(completes(calls().accept())).error
            || !QTest::qWaitFor(
                [this] { return currentCall() && currentCall()->state == CallState::confirmed; }, 10000)
            || (record && waitForTask(completes(calls().toggleRecording())).error)) {
            return {};
        }
        const qsizetype start = heardBytes();
        const bool heard = waitHeard(start, 3.0);
        if (waitForTask(completes(calls().hangup())).error
            || !QTest::qWaitFor([this] { return !currentCall().has_value(); }, 10000) || !heard) {
            return {};
        }
        return sliceSeconds(heardSince(start), 0.5, 3.0);
    }

    void hangUp()
    {
        QVERIFY(!waitForTask(completes(calls().hangup())).error);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall().has_value(), 10000);
    }

    // Whether the supervisor's live list holds a call of the agent's.
    bool agentCallListed()
    {
        ApiSupervisorRepository supervision(platformClient());
        const auto calls = waitForTask(supervision.activeCalls()).value.value_or(QList<SupActiveCall> {});
        return std::any_of(
            calls.cbegin(), calls.cend(), [](const SupActiveCall &call) { return call.id == u"pbx-1001"; });
    }

private slots:
    void initTestCase()
    {
        const QStringList missing = DemoSipStack::missingPrograms();
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
        }
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
        m_heard = m_home.filePath(QStringLiteral("heard.raw"));
        // The native SIP library reads its trust and audio from the environment; devices are replaced by a tone
        // and a file so that no sound server is needed.
        const QString tlsDir = testsupport::PlatformStandIn::defaultTlsDirectory();
        qputenv("PJW_CA_FILE", (tlsDir + QStringLiteral("/ca.pem")).toUtf8());
        qputenv("PJW_AUDIO_SOURCE", QByteArray("tone:") + QByteArray::number(kAgentTone));
        qputenv("PJW_AUDIO_SINK", "file:" + m_heard.toUtf8());

        m_port = test::findFreePorts(1);
        m_sipPorts = test::findFreePorts(4);
        QVERIFY(m_port != 0 && m_sipPorts != 0);
        m_environment = testsupport::demoStackEnvironment(m_sipPorts, m_home.filePath(QStringLiteral("demo-sip")));
        QVERIFY2(testsupport::startDemoStack(m_stack, m_environment, m_port, tlsDir, m_stackOutput),
            qPrintable(stackOutput()));
        QVERIFY2(stackOutput().contains(QStringLiteral("demo PBX")), qPrintable(stackOutput()));

        // The application's own wiring and engine choice: the native library, as the dev build has it.
        m_client = std::make_unique<DemoClient>(m_port, tlsDir);
        m_registrationWatch
            = m_client->container().listen(registrationStatusProvider, [](const auto &, const auto &) {});
        m_callWatch = m_client->container().listen(callControllerProvider, [](const auto &, const auto &) {});
        QVERIFY(m_client->signIn());
    }

    void extensionRegistersOnSignIn() { QVERIFY(registered()); }

    void directoryListsTheParties()
    {
        ApiDirectoryRepository directory(
            std::make_shared<kit::HttpClient>(apiClientOptions()), [](const QString &) { return 0xFF000000u; });
        const auto contacts = waitForTask(directory.listContacts());
        QVERIFY(contacts.value);
        QStringList parties;
        for (const Contact &contact : *contacts.value) {
            if (contact.number.startsWith(QLatin1String("200"))) {
                parties.append(contact.number + QLatin1Char(' ') + contact.name);
            }
        }
        QCOMPARE(parties, (QStringList {"2001 Tono de prueba", "2002 Eco", "2003 Línea ocupada"}));
    }

    void toneAndEchoPartiesAreHeard_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("heardHz");
        QTest::addColumn<int>("absentHz");
        QTest::newRow("tone party plays its tone") << "2001" << DemoSipStack::toneHz() << kAgentTone;
        QTest::newRow("echo party sends back what it hears") << "2002" << kAgentTone << DemoSipStack::toneHz();
    }
    void toneAndEchoPartiesAreHeard()
    {
        QFETCH(QString, extension);
        QFETCH(int, heardHz);
        QFETCH(int, absentHz);
        QVERIFY(registered());
        const qsizetype start = dialUntilConfirmed(extension);
        QVERIFY2(start >= 0, "the call did not come up");
        // The parties take SRTP: the voice is encrypted, and the line says so.
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->encrypted, 5000);
        QVERIFY(waitHeard(start, 3.0));
        hangUp();
        const QVector<qint16> heard = sliceSeconds(heardSince(start), 0.5, 3.0);
        QVERIFY2(test::windowsWithTone(heard, heardHz) >= 0.75,
            qPrintable(
                QStringLiteral("%1 Hz in %2 of the windows").arg(heardHz).arg(test::windowsWithTone(heard, heardHz))));
        QCOMPARE(test::windowsWithTone(heard, absentHz), 0.0);
    }

    void busyPartyTurnsTheCallAway()
    {
        QVERIFY(registered());
        // The line ends with the party's refusal, which the call bar then names.
        int refusal = 0;
        const QMetaObject::Connection ended = connect(m_client->container().read(telephonyEngineProvider).get(),
            &TelephonyEngine::lineEnded, this, [&refusal](const ActiveCall &, int sipStatus) { refusal = sipStatus; });
        const auto dialled = waitForTask(completes(calls().dialNumber(QStringLiteral("2003"))));
        QVERIFY(!dialled.error);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall().has_value(), 15000);
        disconnect(ended);
        QVERIFY2(refusal >= 400, qPrintable(QString::number(refusal)));
    }

    void demoCallReachesTheAgent()
    {
        QVERIFY(registered());
        // Recorded, so that the history shows a recording for this call and for no other.
        const QVector<qint16> heard = answerDemoCall(QStringLiteral("2001"), QStringLiteral("Tono de prueba"), true);
        QVERIFY2(test::windowsWithTone(heard, DemoSipStack::toneHz()) >= 0.75,
            qPrintable(QStringLiteral("440 Hz in %1 of the windows, level %2")
                           .arg(test::windowsWithTone(heard, DemoSipStack::toneHz()))
                           .arg(rmsLevel(heard))));
    }

    void demoCallNamesUnknownParties()
    {
        QProcess call;
        call.setProcessEnvironment(m_environment);
        call.start(QStringLiteral("bash"), {testsupport::sourcePath(QStringLiteral("scripts/demo-call.sh")), "4242"});
        QVERIFY(call.waitForFinished(15000));
        QCOMPARE(call.exitCode(), 1);
        QVERIFY(QString::fromUtf8(call.readAllStandardError()).contains(QStringLiteral("4242")));
    }

    // What the agent sends through the running demo is there when read back, as after a refresh.
    void sentMessagesAreReadBack()
    {
        const auto client = platformClient();
        ApiConversationRepository conversations(client);
        QVERIFY(!waitForTask(completes(conversations.reply(QStringLiteral("conv-2"), QStringLiteral("Ya lo reviso"))))
                     .error);
        const auto thread = waitForTask(conversations.messages(QStringLiteral("conv-2")));
        QVERIFY(thread.value && !thread.value->isEmpty());
        QCOMPARE(thread.value->first().content, QStringLiteral("Ya lo reviso"));

        ApiInternalChatRepository chat(client);
        QVERIFY(!waitForTask(completes(chat.send(QStringLiteral("r1"), QStringLiteral("Voy")))).error);
        const auto room = waitForTask(chat.messages(QStringLiteral("r1"), QStringLiteral("usr-demo-agent")));
        QVERIFY(room.value && !room.value->isEmpty());
        QCOMPARE(room.value->last().content, QStringLiteral("Voy"));

        ApiSmsRepository sms(client);
        QVERIFY(!waitForTask(completes(sms.send(QStringLiteral("Hola"), QStringLiteral("+525500002222")))).error);
        const auto sent = waitForTask(sms.myMessages(10));
        QVERIFY(sent.value && !sent.value->first.isEmpty());
        QCOMPARE(sent.value->first.first().phoneNumber, QStringLiteral("+525500002222"));

        ApiEmailRepository mail(client);
        QVERIFY(!waitForTask(completes(mail.send({}, {}, {}, QStringLiteral("soporte@demo.mx"), {},
                                 QStringLiteral("Prueba"), QStringLiteral("Cuerpo"), {QStringLiteral("a@b.mx")})))
                     .error);
        const auto folder = waitForTask(mail.sent());
        QVERIFY(folder.value && !folder.value->isEmpty());
        QCOMPARE(folder.value->first().bodyText, QStringLiteral("Cuerpo"));
        QCOMPARE(folder.value->first().toEmails, QStringList {QStringLiteral("a@b.mx")});
    }

    // The calls above are in the agent's history with their own direction, party and time, newest first; only
    // the recorded one has a recording, and its audio lasts as long as the list says.
    void demoCallsAreInTheHistory()
    {
        // Oldest first: each call with its party, as the agent saw it.
        const auto demoCalls = [this] {
            QStringList seen;
            for (const RecentCall &call : recents()) {
                if (!call.id.startsWith(QLatin1String("cdr-pbx-"))) {
                    continue;
                }
                const char *direction = call.direction == CallDirection::missed ? "missed"
                    : call.direction == CallDirection::outbound                 ? "outbound"
                                                                                : "inbound";
                const qint64 age
                    = QDateTime::fromString(call.rawStart, Qt::ISODate).secsTo(QDateTime::currentDateTimeUtc());
                seen.prepend(call.number + QLatin1Char(' ') + QLatin1String(direction) + QLatin1Char(' ') + call.name
                    + (age >= 0 && age < 600 ? QString() : QStringLiteral(" at ") + call.rawStart));
            }
            return seen;
        };
        QTRY_COMPARE_WITH_TIMEOUT(demoCalls().join(QStringLiteral("; ")),
            QStringLiteral("2001 outbound Tono de prueba; 2002 outbound Eco; 2003 missed Línea ocupada; "
                           "2001 inbound Tono de prueba"),
            5000);
        const QList<RecentCall> calls = recents();
        ApiCallRecordingsRepository recordings(platformClient());
        int recorded = 0;
        for (const RecentCall &call : calls) {
            if (!call.id.startsWith(QLatin1String("cdr-pbx-"))) {
                continue;
            }
            const QList<CallRecording> found
                = waitForTask(recordings.forCall(call.uniqueId)).value.value_or(QList<CallRecording> {});
            recorded += int(found.size());
            for (const CallRecording &recording : found) {
                QVERIFY(recording.duration >= 1);
                const auto audio = waitForTask(recordings.fetchAudio(recording.id));
                QCOMPARE(audio.value.value_or(QByteArray()).size(), 44 + recording.duration * 16000);
            }
        }
        QCOMPARE(recorded, 1);
    }

    // A listen-in request at the platform makes the PBX ring the supervisor's extension; answered, it carries the
    // tone of the customer on the agent's call.
    void listenInRingsTheSupervisor_data()
    {
        QTest::addColumn<int>("modeValue");
        QTest::newRow("listen") << int(SpyMode::listen);
        QTest::newRow("whisper") << int(SpyMode::whisper);
        QTest::newRow("barge") << int(SpyMode::barge);
    }
    void listenInRingsTheSupervisor()
    {
        QFETCH(int, modeValue);
        const auto mode = SpyMode(modeValue);
        QVERIFY(registered());
        if (!m_supervisor) {
            m_supervisor = std::make_unique<test::BaresipPeer>();
            test::BaresipOptions phone;
            phone.user = DemoSipStack::supervisorExtension();
            phone.password = DemoSipStack::supervisorPassword();
            phone.registrarUdpPort = m_sipPorts;
            phone.toneHz = 600; // the supervisor's voice
            phone.autoAnswer = false;
            QString error;
            QVERIFY2(
                m_supervisor->start(m_home.filePath(QStringLiteral("supervisor")), phone, &error), qPrintable(error));
        }
        const auto service = m_client->container().read(supervisorServiceProvider);
        const int rings = m_supervisor->eventCount(QStringLiteral("CALL_INCOMING"));
        const int answered = m_supervisor->eventCount(QStringLiteral("CALL_ESTABLISHED"));
        const QStringList earlierRecordings = m_supervisor->recordings();
        QVERIFY(dialUntilConfirmed(QStringLiteral("2001")) >= 0);
        // The supervisor sees the call in the live list before listening in.
        ApiSupervisorRepository supervision(platformClient());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const SupActiveCall &call :
                    waitForTask(supervision.activeCalls()).value.value_or(QList<SupActiveCall> {})) {
                    if (call.id == u"pbx-1001" && call.customerIdentifier == u"2001") {
                        return true;
                    }
                }
                return false;
            }(),
            5000);
        const auto asked = waitForTask(
            completes(service->spy(mode, DemoSipStack::supervisorExtension(), DemoSipStack::agentExtension())));
        QVERIFY2(!asked.error, qPrintable(asked.errorAs<AppFailure>() ? asked.errorAs<AppFailure>()->toString() : ""));
        QVERIFY(m_supervisor->waitForEvent(QStringLiteral("CALL_INCOMING"), 10000, rings + 1));
        QVERIFY(m_supervisor->command(QStringLiteral("accept")).value(QStringLiteral("ok")).toBool());
        QVERIFY(m_supervisor->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 10000, answered + 1));
        // The phone makes this call's recording with the first sound it decodes, a moment after the call is up (longer
        // on a busy machine): until then the newest recording is an earlier call's, or there is none.
        QString heardFile;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const QString &recording : m_supervisor->recordings()) {
                             if (!earlierRecordings.contains(recording)) {
                                 heardFile = recording;
                             }
                         }
                         return !heardFile.isEmpty();
                     },
                     15000),
            "the supervisor's phone recorded nothing of the call");
        int rate = 8000;
        QVERIFY(QTest::qWaitFor([&] { return test::readWavSamples(heardFile, &rate).size() >= 3 * rate; }, 15000));
        m_supervisor->command(QStringLiteral("hangup"));
        hangUp();
        const QVector<qint16> heard = sliceSeconds(test::readWavSamples(heardFile, &rate), 0.5, 3.0, rate);
        QVERIFY2(test::windowsWithTone(heard, DemoSipStack::toneHz()) >= 0.75,
            qPrintable(QStringLiteral("440 Hz in %1 of the windows")
                           .arg(test::windowsWithTone(heard, DemoSipStack::toneHz()))));
    }

    // A check that fails during a call leaves it up: it is ended here, so that the next test does not start inside
    // it.
    void cleanup()
    {
        if (!QTest::currentTestFailed()) {
            return;
        }
        if (m_supervisor) {
            m_supervisor->command(QStringLiteral("hangup"));
        }
        if (m_client && currentCall()) {
            hangUp();
        }
    }

    void listenInWithoutALiveCallIsRefused()
    {
        QVERIFY(!currentCall().has_value());
        // The demo PBX learns of the last call's end from its party a moment after the agent does.
        QTRY_VERIFY_WITH_TIMEOUT(!agentCallListed(), 15000);
        const int rings = m_supervisor ? m_supervisor->eventCount(QStringLiteral("CALL_INCOMING")) : 0;
        const auto service = m_client->container().read(supervisorServiceProvider);
        const auto outcome = waitForTask(completes(
            service->spy(SpyMode::listen, DemoSipStack::supervisorExtension(), DemoSipStack::agentExtension())));
        QVERIFY(outcome.error);
        QCOMPARE(m_supervisor ? m_supervisor->eventCount(QStringLiteral("CALL_INCOMING")) : 0, rings);
    }

    // The echo party says back what it hears whichever side placed the call: here it calls the agent.
    void echoPartyCallingTheAgentSaysBackWhatItHears()
    {
        QVERIFY(registered());
        QTRY_VERIFY_WITH_TIMEOUT(!agentCallListed(), 15000);
        const QVector<qint16> heard = answerDemoCall(QStringLiteral("2002"), QStringLiteral("Eco"));
        QVERIFY2(!heard.isEmpty(), "the call did not come up, or three seconds of it were not heard");
        QVERIFY2(test::windowsWithTone(heard, kAgentTone) >= 0.75,
            qPrintable(QStringLiteral("%1 Hz in %2 of the windows, level %3")
                           .arg(kAgentTone)
                           .arg(test::windowsWithTone(heard, kAgentTone))
                           .arg(rmsLevel(heard))));
    }

    // The agent hangs up and a demo call from the same party is asked for at once, on a machine busy enough that
    // the party learns of the hang-up only after it was asked to dial: the new call rings all the same.
    void demoCallRightAfterAHangUpRings()
    {
        QVERIFY(registered());
        QProcess find;
        find.start(
            QStringLiteral("pgrep"), {QStringLiteral("-f"), m_home.filePath(QStringLiteral("demo-sip/baresip-2001"))});
        QVERIFY(find.waitForFinished(5000));
        const qint64 party = QString::fromUtf8(find.readAllStandardOutput()).section(u'\n', 0, 0).toLongLong();
        QVERIFY2(party > 0, "the tone party is not running");

        QProcess first;
        first.setProcessEnvironment(m_environment);
        first.start(QStringLiteral("bash"), {testsupport::sourcePath(QStringLiteral("scripts/demo-call.sh")), "2001"});
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::incoming, 15000);
        QVERIFY((first.state() == QProcess::NotRunning || first.waitForFinished(15000)) && first.exitCode() == 0);
        QVERIFY(!waitForTask(completes(calls().accept())).error);
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 10000);

        QCOMPARE(::kill(pid_t(party), SIGSTOP), 0);
        const auto resume = qScopeGuard([party] { ::kill(pid_t(party), SIGCONT); });
        QVERIFY(!waitForTask(completes(calls().hangup())).error);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall().has_value(), 10000);
        QProcess again;
        again.setProcessEnvironment(m_environment);
        again.start(QStringLiteral("bash"), {testsupport::sourcePath(QStringLiteral("scripts/demo-call.sh")), "2001"});
        QTest::qWait(1000); // the dial waits in the party's queue behind the hang-up
        ::kill(pid_t(party), SIGCONT);

        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::incoming, 15000);
        QVERIFY2((again.state() == QProcess::NotRunning || again.waitForFinished(15000)) && again.exitCode() == 0,
            qPrintable(QString::fromUtf8(again.readAllStandardOutput() + again.readAllStandardError())));
        hangUp();
    }

    // A blind transfer reaches a party of the demo's PBX, which runs on ports other than the standard ones: the
    // transferred party goes through the PBX as it is registered there.
    void blindTransferReachesAPartyOnThePbxsPorts()
    {
        QVERIFY(registered());
        QTRY_VERIFY_WITH_TIMEOUT(!agentCallListed(), 15000);
        QVERIFY(dialUntilConfirmed(QStringLiteral("2001")) >= 0);
        std::optional<TransferOutcome> outcome;
        const QMetaObject::Connection ended = connect(m_client->container().read(telephonyEngineProvider).get(),
            &TelephonyEngine::transferEnded, this,
            [&outcome](const QString &, TransferOutcome reported) { outcome = reported; });
        QVERIFY(!waitForTask(completes(calls().transfer(QStringLiteral("2002")))).error);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        disconnect(ended);
        QCOMPARE(*outcome, TransferOutcome::transferred);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall().has_value(), 10000);
    }

    // An attended transfer of the tone party to a colleague on this client: the party's call takes the colleague's
    // consultation over, so the colleague's phone never rings a second time and hears the party's tone at once.
    void attendedTransferTakesTheColleaguesConsultationOver()
    {
        QVERIFY(registered());
        QTRY_VERIFY_WITH_TIMEOUT(!agentCallListed(), 15000);
        // The colleague's phone runs the native library too, in a process of its own, registered as the supervisor.
        const QString colleagueHeard = m_home.filePath(QStringLiteral("colleague.raw"));
        test::PjwPeer colleague;
        QString error;
        QVERIFY2(colleague.start({{QStringLiteral("PJW_AUDIO_SOURCE"), QStringLiteral("tone:%1").arg(kColleagueTone)},
                                     {QStringLiteral("PJW_AUDIO_SINK"), QStringLiteral("file:") + colleagueHeard}},
                     &error),
            qPrintable(error));
        QCOMPARE(colleague.call(QStringLiteral("register"),
                     {DemoSipStack::supervisorExtension(), DemoSipStack::supervisorPassword(),
                         QStringLiteral("127.0.0.1:%1").arg(m_sipPorts + 1)}),
            0);
        QTRY_VERIFY_WITH_TIMEOUT(colleague.hasEvent(1, -1, 2), 15000);

        QVERIFY(dialUntilConfirmed(QStringLiteral("2001")) >= 0);
        QVERIFY(!waitForTask(completes(calls().startConsult(DemoSipStack::supervisorExtension()))).error);
        QTRY_VERIFY_WITH_TIMEOUT(colleague.incomingCallIds().size() == 1, 10000);
        const int consultation = colleague.incomingCallIds().constFirst();
        QCOMPARE(colleague.call(QStringLiteral("answer"), {QString::number(consultation)}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(colleague.hasEvent(test::kCallState, consultation, test::kConfirmed), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->remoteNumber == DemoSipStack::supervisorExtension()
                && currentCall()->state == CallState::confirmed,
            10000);

        std::optional<TransferOutcome> outcome;
        const QMetaObject::Connection ended = connect(m_client->container().read(telephonyEngineProvider).get(),
            &TelephonyEngine::transferEnded, this,
            [&outcome](const QString &, TransferOutcome reported) { outcome = reported; });
        const qint64 heardBefore = QFileInfo(colleagueHeard).size();
        QElapsedTimer sinceTransfer;
        sinceTransfer.start();
        QVERIFY(!waitForTask(completes(calls().completeAttendedTransfer())).error);
        // The party's tone reaches the colleague within a few seconds of the one press, with no ringing in between.
        const auto hearsParty = [&] {
            const QVector<qint16> heard = test::readRawSamples(colleagueHeard, heardBefore);
            return heard.size() >= 8000
                && test::windowsWithTone(heard.mid(heard.size() - 8000), DemoSipStack::toneHz()) > 0.6;
        };
        QVERIFY2(QTest::qWaitFor(hearsParty, 8000), qPrintable(colleague.log()));
        const qint64 heardAfterMs = sinceTransfer.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        disconnect(ended);
        QCOMPARE(*outcome, TransferOutcome::transferred);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall().has_value(), 10000);
        // Still the one call offered to the colleague: the party's call took the consultation's place.
        QCOMPARE(colleague.incomingCallIds(), QList<int> {consultation});
        QVERIFY(colleague.hasEvent(test::kCallState, consultation, test::kDisconnected));
        qInfo("the party's tone reached the colleague %lld ms after the transfer was asked", heardAfterMs);
        // The colleague's library took the consultation over with the party's call, which came up without ringing.
        const auto takeover = std::find_if(colleague.events().cbegin(), colleague.events().cend(),
            [](const test::PjwEvent &event) { return event.type == test::kReplacing; });
        QVERIFY(takeover != colleague.events().cend());
        QVERIFY(colleague.hasEvent(test::kCallState, takeover->id, test::kConfirmed));
        QVERIFY(!colleague.hasEvent(test::kCallState, takeover->id, test::kEarly));
    }

    // The engine a build without the native library uses registers the same extension over WSS ("/ws", on 8443 in
    // the demo). Its calls need DTLS-SRTP, which the demo parties do not speak.
    void webSocketEngineRegistersToo()
    {
        auto engine = std::make_shared<SipUaTelephonyEngine>(sipUaEngineOptionsFromEnv());
        QList<RegistrationState> states;
        connect(engine.get(), &TelephonyEngine::registrationStateChanged, this,
            [&states](RegistrationState state) { states.append(state); });
        const QString domain = QStringLiteral("127.0.0.1");
        QVERIFY(!waitForTask(completes(engine->registerAccount(SipCredentials {DemoSipStack::agentExtension(),
                                 DemoSipStack::agentPassword(), domain, QStringLiteral("Ana Demo"),
                                 QStringLiteral("wss://%1:%2/ws").arg(domain).arg(m_sipPorts + 2)})))
                     .error);
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(RegistrationState::registered), 15000);
        QVERIFY(!waitForTask(completes(engine->dispose())).error);
    }

    // Last: signs the agent out, so that nobody is registered at the agent's extension.
    void demoCallSaysWhenNoAgentIsRegistered()
    {
        m_client->signOut(); // waits for the unregistration
        QProcess call;
        call.setProcessEnvironment(m_environment);
        call.start(QStringLiteral("bash"), {testsupport::sourcePath(QStringLiteral("scripts/demo-call.sh")), "2001"});
        QVERIFY(call.waitForFinished(30000));
        const QString said = QString::fromUtf8(call.readAllStandardOutput() + call.readAllStandardError());
        QCOMPARE(call.exitCode(), 1);
        QVERIFY2(said.contains(QStringLiteral("sign in to the application first")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("is calling")), qPrintable(said));
    }

    void cleanupTestCase()
    {
        if (m_supervisor) {
            m_supervisor->stop();
        }
        if (m_client) {
            m_client->signOut();
            m_registrationWatch.close();
            m_callWatch.close();
            m_client.reset();
            // The client's streams end on the loop's next turn; the checks below may not give it one.
            QTest::qWait(0);
        }
        if (m_stack.state() == QProcess::NotRunning) {
            return;
        }
        const QList<qint64> tree = processTree(m_stack.processId());
        QVERIFY2(tree.size() >= 5, "expected the stand-in, kamailio and three parties"); // kamailio forks more
        m_stack.terminate();
        QVERIFY(m_stack.waitForFinished(30000));
        QCOMPARE(m_stack.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_stack.exitCode(), 0);
        // kamailio's workers leave shortly after their main process.
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(tree.cbegin(), tree.cend(), processExists), 10000);
    }
};

int main(int argc, char *argv[])
{
    // The colleague's phone runs in this program started again as a native library peer.
    if (const int peer = test::PjwPeer::runIfPeer(argc, argv); peer >= 0) {
        return peer;
    }
    QApplication app(argc, argv);
    TestDemoStackCall test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_demo_stack_call.moc"
