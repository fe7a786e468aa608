#include <QApplication>
#include <QProcessEnvironment>
#include <QTest>
#include <QVector>

#include "app/tervanis_app.h"
#include "data/providers/shell_selections.h"
#include "domain/entities/recent_call.h"
#include "features/recents/recent_call_model.h"
#include "features/recents/recents_center.h"
#include "services/telephony/audio/pulse_test_daemon.h"
#include "services/session/auth_controller.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/call_controller.h"
#include "support/demo_agent_line.h"
#include "support/demo_client.h"
#include "support/demo_sip.h"
#include "support/sip/tone_analysis.h"
#include "support/standin_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using namespace tervanis;
using audiotest::PulseTestDaemon;
using audiotest::ringWindows;
using audiotest::SinkRecording;
using tervanis::testsupport::completes;
using tervanis::testsupport::DemoAgentLine;
using tervanis::testsupport::DemoSipStack;
using tervanis::testsupport::waitForTask;

namespace {

constexpr qsizetype kBytesPerSecond = audiotest::SinkRecording::bytesPerSecond;
// The shipped ringtone sounds two tones together, twice within a second, then rests for two: a ring every 3 s.
constexpr double kRingSeconds = 3.0;

bool soundModuleLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libtervanis_sound.so");
}

} // namespace

// The agent's whole window on the demo stack (scripts/demo-stack.sh, on free ports), with the real sound module
// playing into a private sound server whose sinks are recorded: a demo call rings the ringtone, from the very first
// ring after start-up, on the default output or the chosen ringing device, again and again until it is answered or
// rejected; the
// call's time counts from the answer; and the call, once ended, is listed in Recientes with its direction and talk
// time.
class TestDemoRingingCall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    PulseTestDaemon m_pulse;
    DemoAgentLine m_line {m_home.path()};
    std::unique_ptr<TervanisApp> m_root;
    int m_recordings = 0;

    kit::ProviderContainer &container() { return m_line.container(); }
    CallController &calls() { return container().notifier(callControllerProvider); }
    std::optional<ActiveCall> currentCall() { return m_line.currentCall(); }

    std::unique_ptr<SinkRecording> record(const QString &sink)
    {
        auto recording = std::make_unique<SinkRecording>(
            sink, m_home.filePath(QStringLiteral("%1-%2.raw").arg(sink).arg(++m_recordings)));
        if (!recording->running()) {
            return nullptr;
        }
        return recording;
    }

private slots:
    void initTestCase()
    {
        QStringList missing = DemoSipStack::missingPrograms();
        for (const QString &program : {QStringLiteral("pulseaudio"), QStringLiteral("parec")}) {
            if (QStandardPaths::findExecutable(program).isEmpty()) {
                missing.append(program);
            }
        }
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
        }
        QVERIFY(m_home.isValid());
        QVERIFY2(m_pulse.start({QStringLiteral("load-module module-null-sink sink_name=ring_default "
                                               "sink_properties=device.description=Default"),
                     QStringLiteral("load-module module-null-sink sink_name=ring_desk "
                                    "sink_properties=device.description=Desk"),
                     QStringLiteral("set-default-sink ring_default")}),
            qPrintable(m_pulse.errorString()));
        // The call's own audio goes to a tone and a file: the sinks carry nothing but the ringtone.
        const QString started = m_line.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_root = std::make_unique<TervanisApp>();
        m_root->resize(1280, 800);
        m_root->show();
        const QString signedIn = m_line.signIn();
        QVERIFY2(signedIn.isEmpty(), qPrintable(signedIn));
    }

    // A case that failed half-way leaves no call behind for the next one.
    void cleanup() { QVERIFY(m_line.endCalls()); }

    void ringsUntilTheCallIsTaken_data()
    {
        QTest::addColumn<QString>("output"); // the chosen ringing device, empty for none
        QTest::addColumn<QString>("heardOn");
        QTest::addColumn<QString>("silentOn");
        QTest::addColumn<bool>("answer");
        // The first ring of the run loads the sound module.
        QTest::newRow("first ring, default output, answered") << "" << "ring_default" << "ring_desk" << true;
        QTest::newRow("chosen ringing device, rejected") << "pulse/ring_desk" << "ring_desk" << "ring_default" << false;
        QTest::newRow("default output again, answered") << "" << "ring_default" << "ring_desk" << true;
    }
    void ringsUntilTheCallIsTaken()
    {
        QFETCH(QString, output);
        QFETCH(QString, heardOn);
        QFETCH(QString, silentOn);
        QFETCH(bool, answer);
        if (QByteArray(QTest::currentDataTag()).startsWith("first ring")) {
            QVERIFY(!soundModuleLoaded());
        }
        container().set(ringtoneOutputProvider, output.isEmpty() ? std::nullopt : std::optional<QString>(output));
        container().set(ringtoneOutputLabelProvider, std::optional<QString>());
        const auto heard = record(heardOn);
        const auto silent = record(silentOn);
        QVERIFY2(heard && silent, "the sinks cannot be recorded");

        const qsizetype ringFrom = heard->bytes();
        const qsizetype quietFrom = silent->bytes();
        if (const QString failed = m_line.ring(); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QVERIFY(!currentCall()->startedAt);
        // Eight seconds from the first ring: it comes back after each pause while the call waits.
        const QVector<qint16> ringing = audiotest::listenToRinging(*heard, ringFrom, 4 * kRingSeconds, 8);
        const QString fault = audiotest::repeatedRingFault(ringing, kRingSeconds);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(ringWindows(silent->since(quietFrom)), 0);

        const QDateTime taken = QDateTime::currentDateTime();
        if (answer) {
            QVERIFY(!waitForTask(completes(calls().accept())).error);
            QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 10000);
            // The call's time starts at the answer, not at the first ring.
            QVERIFY(currentCall()->startedAt && *currentCall()->startedAt >= taken);
        } else {
            QVERIFY(!waitForTask(completes(calls().reject())).error);
            QTRY_VERIFY_WITH_TIMEOUT(!currentCall().has_value(), 10000);
        }
        QTRY_VERIFY(!container().read(ringtoneServiceProvider)->isRinging());
        // A whole ring later the sink has stayed silent (what the sound server still held once is let through).
        const qsizetype stopped = heard->bytes() + kBytesPerSecond / 2;
        QVERIFY(heard->waitFor(stopped, kRingSeconds + 0.5));
        QCOMPARE(ringWindows(heard->since(stopped)), 0);

        if (answer) {
            QVERIFY(!waitForTask(completes(calls().hangup())).error);
            QTRY_VERIFY_WITH_TIMEOUT(!currentCall().has_value(), 10000);
        }
    }

    // Recientes, open while a call goes on, lists it once it has ended: inbound, with its talk time.
    void anEndedCallJoinsRecientes()
    {
        container().set(navSectionProvider, NavSection::recents);
        RecentsCenter *recents = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((recents = m_root->findChild<RecentsCenter *>()) != nullptr && recents->isVisible(),
            10000);
        const auto pbxCalls = [&recents] {
            QStringList seen;
            for (int row = 0; row < recents->model()->rowCount(); ++row) {
                const RecentCall *call = recents->model()->callAt(row);
                if (call && call->id.startsWith(QLatin1String("cdr-pbx-"))) {
                    seen.append(call->id);
                }
            }
            return seen;
        };
        QTRY_VERIFY_WITH_TIMEOUT(recents->model()->rowCount() > 0, 10000);
        const QStringList before = pbxCalls();

        if (const QString failed = m_line.ring(); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QVERIFY(!waitForTask(completes(calls().accept())).error);
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 10000);
        container().set(navSectionProvider, NavSection::recents); // the ring took the window to its call
        QTRY_VERIFY_WITH_TIMEOUT((recents = m_root->findChild<RecentsCenter *>()) != nullptr && recents->isVisible(),
            10000);
        QTRY_COMPARE_WITH_TIMEOUT(pbxCalls(), before, 10000);
        QVERIFY(!waitForTask(completes(calls().hangup())).error);
        QTRY_VERIFY_WITH_TIMEOUT(!currentCall().has_value(), 10000);

        // Listed without leaving the section, newest first.
        QTRY_COMPARE_WITH_TIMEOUT(pbxCalls().size(), before.size() + 1, 15000);
        const RecentCall *newest = recents->model()->callAt(0);
        QVERIFY(newest);
        QVERIFY(!before.contains(newest->id));
        QCOMPARE(newest->direction, CallDirection::inbound);
        QCOMPARE(newest->number, QStringLiteral("2001"));
        QCOMPARE(newest->name, QStringLiteral("Tono de prueba"));
        QVERIFY2(newest->duration && newest->duration->startsWith(QStringLiteral("0:0")) && *newest->duration != u"0:00",
            qPrintable(newest->duration.value_or(QStringLiteral("none"))));
        QCOMPARE(newest->timeLabel, QDateTime::fromString(newest->rawStart, Qt::ISODate).toLocalTime().toString(
                                        QStringLiteral("dd/MM HH:mm")));
    }

    void cleanupTestCase()
    {
        m_line.signOut();
        m_root.reset();
        QVERIFY(m_line.stop());
    }
};

QTEST_MAIN(TestDemoRingingCall)
#include "tst_demo_ringing_call.moc"
