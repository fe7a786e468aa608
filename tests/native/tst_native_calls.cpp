/*
 * These tests make real calls between the shared library and a baresip peer and judge them by
 * events, by SIP text in the peer's log and by recorded sound. Before each test the library is
 * shut down, a new testbed is built and alice is registered with a tone as her voice and a raw
 * file as her ear; afterwards everything is taken down again. A test starts bob, sets up a call in
 * one direction, waits until enough sound has reached the raw file, then hangs up and reads bob's
 * recording. The length of the raw file serves as the clock of a call, so waits follow the audio
 * that arrived and not the time that passed.
 */
#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/tone_analysis.h"

#include <QScopeGuard>
#include <QTest>
#include <QVector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

using namespace tervanis::test;

namespace {
// The two ends speak at different pitches, so a recording shows whose voice it holds, and an end
// that heard itself would be noticed.
constexpr int kOurTone = 440;
constexpr int kFarTone = 1000;
// Descriptors the many-descriptors call holds open, so that the call's own sockets get numbers above 1,023; and
// room above them for the process's own, the library's and the call's.
constexpr int kHeldDescriptors = 1100;
// Together with the held ones this asks for 1100 + 256 = 1356 open files.
constexpr int kDescriptorRoom = 256;
} // namespace

// Calls between the library (registered over TLS, "saying" 440 Hz) and baresip (UDP, 1000 Hz) through kamailio:
// both directions of set-up, hang-up from either side, audio checked by frequency at both ends, hold, mute and
// DTMF as the far end sees them.
class TestNativeCalls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
    }

    void init()
    {
        m_lib->shutdown(); // in case an earlier init stopped half-way
        // The library sizes its watch of descriptors by the soft limit as it starts, so the limit is raised first.
        if (qstrcmp(QTest::currentTestFunction(), "callInAProcessWithManyDescriptorsOpen") == 0) {
            // An unlimited value is tested for apart from the comparison in both checks below,
            // since RLIM_INFINITY is a marker and not an amount. A hard limit under 1356 cannot be
            // raised by an ordinary process, hence the skip.
            constexpr auto needed = rlim_t(kHeldDescriptors + kDescriptorRoom);
            rlimit limit {};
            QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
            if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
                QSKIP(qPrintable(QStringLiteral("needs %1 open files, and the hard limit allows only %2")
                        .arg(needed)
                        .arg(limit.rlim_max)));
            }
            if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
                // Saved before the change and only when there is one, so that cleanup() restores
                // the limit just for the test that raised it.
                m_limitBefore = limit;
                limit.rlim_cur = needed;
                QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
            }
        }
        m_bed = std::make_unique<SipTestbed>();
        m_heard = m_bed->path() + QStringLiteral("/heard.raw");
        // What the library says is a generated 440 Hz tone, and what it hears is written to
        // m_heard, which the tests read while the call runs.
        registerAliceOverTls(
            m_lib, m_bed.get(), QByteArray("tone:") + QByteArray::number(kOurTone), "file:" + m_heard.toUtf8());
    }

    void cleanupTestCase() { m_lib->shutdown(); }

    void cleanup()
    {
        // The library goes first, while the servers it is registered with still run. Bob's log has
        // to be printed before m_bob is reset, and bob goes before the testbed that started him.
        m_lib->shutdown();
        if (QTest::currentTestFailed() && m_bob) {
            qWarning().noquote() << "baresip log:\n" << m_bob->log().right(6000);
        }
        m_bob.reset();
        m_bed.reset();
        if (m_limitBefore) {
            ::setrlimit(RLIMIT_NOFILE, &*m_limitBefore);
            m_limitBefore.reset();
        }
    }

    void outboundCallCarriesAudioBothWays()
    {
        QVERIFY(startBob(true));
        const int id = m_lib->call(QStringLiteral("bob"));
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kMedia, id, 0), 5000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
        // Three seconds are awaited because the checks below look at seconds 1.0 to 3.0. The first
        // second is left out so that the start of the call does not count.
        waitForHeardSeconds(3.0);

        QCOMPARE(m_lib->hangup(id), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        // Waiting for the close matters for bobRecording(), which is complete only after it.
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));

        const QVector<qint16> heard = readRawSamples(m_heard);
        QVERIFY2(toneShare(sliceSeconds(heard, 1.0, 3.0), kFarTone) > 0.5, "far end's tone not heard here");
        // The low bound on the own tone shows that the library's voice does not come back to it;
        // the same is checked for bob below.
        QVERIFY(toneShare(sliceSeconds(heard, 1.0, 3.0), kOurTone) < 0.1);
        const QVector<qint16> bobHeard = bobRecording();
        QVERIFY2(toneShare(sliceSeconds(bobHeard, 1.0, 2.5), kOurTone) > 0.5, "our tone not heard by the far end");
        QVERIFY(toneShare(sliceSeconds(bobHeard, 1.0, 2.5), kFarTone) < 0.1);
    }

    // In a process with more than 1,024 descriptors open, the call's sockets get numbers above 1,023: the call still
    // comes up and carries the far end's voice. Its soft limit on open files was raised for it in init().
    void callInAProcessWithManyDescriptorsOpen()
    {
        std::vector<int> held;
        const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(devNull >= 0);
        // Set up before the loop and holding the vector by reference, so descriptors taken so far
        // are closed even when a QVERIFY leaves the test early.
        const auto closeAll = qScopeGuard([&] {
            for (const int fd : held) {
                ::close(fd);
            }
            ::close(devNull);
        });
        while (held.size() < size_t(kHeldDescriptors)) {
            // Each duplicate gets the lowest free number, so the held ones fill the gaps and then
            // climb. 1100 different numbers counted from 0 reach at least 1099, which is why the
            // check after the loop can ask for 1024.
            const int fd = ::fcntl(devNull, F_DUPFD_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            held.push_back(fd);
        }
        QVERIFY(held.back() >= 1024);

        QVERIFY(startBob(true));
        const int id = m_lib->call(QStringLiteral("bob"));
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kMedia, id, 0), 5000);
        // Only sound from here on is judged. The wait is for 2 * 8000 = 16000 more samples, two
        // seconds at 8 kHz, and mid(start) later cuts off what came before.
        const qsizetype start = readRawSamples(m_heard).size();
        QTRY_VERIFY_WITH_TIMEOUT(readRawSamples(m_heard).size() - start >= 2 * 8000, 10000);
        QCOMPARE(m_lib->hangup(id), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        const QVector<qint16> heard = readRawSamples(m_heard).mid(start);
        QVERIFY2(windowsWithTone(heard, kFarTone) > 0.6, "far end's tone not heard here");
    }

    void inboundCallIsAnsweredAndEndedByTheFarEnd()
    {
        QVERIFY(startBob(true));
        m_bob->command(
            QStringLiteral("dial"), QStringLiteral("sip:alice@127.0.0.1:%1").arg(m_bed->kamailio().udpPort()));
        // With an incoming call there is no return value to take the id from, so it is read from
        // the library's list once exactly one call is there.
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->incomingCallIds().size(), 1, 10000);
        const int id = m_lib->incomingCallIds().constFirst();
        const PjwEvent incoming = *std::find_if(
            m_lib->events().cbegin(), m_lib->events().cend(), [](const PjwEvent &e) { return e.type == kIncoming; });
        QVERIFY2(incoming.remote.contains(QStringLiteral("<sip:bob@")), qPrintable(incoming.remote));

        QCOMPARE(m_lib->answer(id), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
        waitForHeardSeconds(2.5);

        m_bob->command(QStringLiteral("hangup"));
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        QVERIFY(toneShare(sliceSeconds(readRawSamples(m_heard), 1.0, 2.5), kFarTone) > 0.5);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        // Bob's slice ends at 2.0 although 2.5 seconds were awaited on this side, which leaves
        // room for his recording being a little shorter.
        QVERIFY(toneShare(sliceSeconds(bobRecording(), 1.0, 2.0), kOurTone) > 0.5);
        QVERIFY(m_lib->hangup(id) != 0); // already gone
    }

    void inboundSecureCallCarriesAudioBothWays()
    {
        QString error;
        // Started directly and not through startBob(), which has no parameter for the media
        // encryption that bob must insist on here.
        m_bob = m_bed->startFarEnd(QStringLiteral("bob"), kFarTone, true, &error, QStringLiteral("srtp-mand"));
        QVERIFY2(m_bob, qPrintable(error));
        m_bob->command(
            QStringLiteral("dial"), QStringLiteral("sip:alice@127.0.0.1:%1").arg(m_bed->kamailio().udpPort()));
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->incomingCallIds().size(), 1, 10000);
        const int id = m_lib->incomingCallIds().constFirst();
        QCOMPARE(m_lib->answer(id), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
        waitForHeardSeconds(2.5);
        QCOMPARE(m_lib->hangup(id), 0);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));

        // Our answer took the secure profile with a key of our own, and the keys worked both ways.
        QString answer;
        // The log is cut where each logged UDP message begins. A 200 OK also answers other
        // requests, so the piece must name INVITE and carry an audio line too. The last match
        // wins, and with no match the answer stays empty and the check for RTP/SAVP fails.
        for (const QString &message : m_bob->log().split(QStringLiteral("\nUDP "))) {
            if (message.contains(QStringLiteral("SIP/2.0 200 OK")) && message.contains(QStringLiteral(" INVITE"))
                && message.contains(QStringLiteral("m=audio"))) {
                answer = message;
            }
        }
        QVERIFY2(answer.contains(QStringLiteral("RTP/SAVP")), qPrintable(answer));
        QVERIFY(answer.contains(QStringLiteral("a=crypto:")));
        QVERIFY(toneShare(sliceSeconds(readRawSamples(m_heard), 1.0, 2.5), kFarTone) > 0.5);
        QVERIFY(toneShare(sliceSeconds(bobRecording(), 1.0, 2.0), kOurTone) > 0.5);
    }

    void inboundCallCanBeRejected()
    {
        QVERIFY(startBob(true));
        m_bob->command(
            QStringLiteral("dial"), QStringLiteral("sip:alice@127.0.0.1:%1").arg(m_bed->kamailio().udpPort()));
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->incomingCallIds().size(), 1, 10000);
        const int id = m_lib->incomingCallIds().constFirst();

        // The same hangup() that ends a running call declines one that was not answered yet; bob's
        // log must show it as 603.
        QCOMPARE(m_lib->hangup(id), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        QVERIFY(m_bob->eventCount(QStringLiteral("CALL_ESTABLISHED")) == 0);
        QVERIFY(m_bob->log().contains(QStringLiteral("603 Decline")));
    }

    void holdAndResumeAreSeenByTheFarEnd()
    {
        const int id = establishOutbound();
        QVERIFY(id >= 0 && !QTest::currentTestFailed());
        QCOMPARE(m_lib->hold(id, true), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_bob->log().count(QStringLiteral("a=sendonly")) >= 1, 5000);
        // Bob counts one remote description from the call's set-up, so the hold makes two and the
        // resume three. The counts are compared exactly, so one renegotiation too many fails as
        // well.
        QTRY_COMPARE_WITH_TIMEOUT(m_bob->eventCount(QStringLiteral("CALL_REMOTE_SDP")), 2, 5000);
        QCOMPARE(m_lib->hold(id, false), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_bob->eventCount(QStringLiteral("CALL_REMOTE_SDP")), 3, 5000);
        const QString log = m_bob->log();
        // The log holds the whole call, including its set-up, so only the order of the last
        // mentions tells that the resume came after the hold.
        QVERIFY(log.lastIndexOf(QStringLiteral("a=sendrecv")) > log.lastIndexOf(QStringLiteral("a=sendonly")));
        // Holding does not end the call and sends no state change that would undo the hold on screen.
        QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));
        QCOMPARE(m_lib->hangup(id), 0);
    }

    void mutedCallSendsSilence()
    {
        const int id = establishOutbound();
        QVERIFY(id >= 0 && !QTest::currentTestFailed());
        waitForHeardSeconds(2.0);
        QCOMPARE(m_lib->mute(id, true), 0);
        // The moments of muting and unmuting are noted in seconds of sound heard here and then
        // used as positions in bob's recording. The two do not line up exactly, so half a second
        // is left out at each edge. Muted at 2.0 and unmuted at 4.0, the slices are 0.5 to 1.5,
        // 2.5 to 3.5 and 4.5 to 5.5.
        const double mutedAt = heardSeconds();
        waitForHeardSeconds(mutedAt + 2.0);
        QCOMPARE(m_lib->mute(id, false), 0);
        const double unmutedAt = heardSeconds();
        waitForHeardSeconds(unmutedAt + 2.0);
        QCOMPARE(m_lib->hangup(id), 0);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));

        const QVector<qint16> bobHeard = bobRecording();
        QVERIFY(toneShare(sliceSeconds(bobHeard, 0.5, mutedAt - 0.5), kOurTone) > 0.5);
        QVERIFY2(
            rmsLevel(sliceSeconds(bobHeard, mutedAt + 0.5, unmutedAt - 0.5)) < 50, "muted audio reached the far end");
        QVERIFY(toneShare(sliceSeconds(bobHeard, unmutedAt + 0.5, unmutedAt + 1.5), kOurTone) > 0.5);
    }

    void dtmfDigitsReachTheFarEnd()
    {
        const int id = establishOutbound();
        QVERIFY(id >= 0 && !QTest::currentTestFailed());
        QCOMPARE(m_lib->dtmf(id, QStringLiteral("159#*")), 0);
        // Waits for five such events, one for each digit sent, before their order is compared.
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_DTMF_START"), 10000, 5));
        QCOMPARE(m_bob->eventParams(QStringLiteral("CALL_DTMF_START")),
            (QStringList {QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9"), QStringLiteral("#"),
                QStringLiteral("*")}));
        QVERIFY(m_lib->dtmf(id, QStringLiteral("xyz")) != 0); // nothing sendable
        QCOMPARE(m_lib->hangup(id), 0);
    }

private:
    bool startBob(bool autoAnswer)
    {
        QString error;
        m_bob = m_bed->startFarEnd(QStringLiteral("bob"), kFarTone, autoAnswer, &error);
        if (!m_bob) {
            qWarning().noquote() << error << "\nkamailio log:\n" << m_bed->kamailio().log().right(4000);
        }
        return bool(m_bob);
    }

    // Brings up an outgoing call and returns its id, or -1 when bob did not start. The id can be
    // valid although a later step failed, so callers check currentTestFailed() as well.
    int establishOutbound()
    {
        if (!startBob(true)) {
            return -1;
        }
        const int id = m_lib->call(QStringLiteral("bob"));
        // QVERIFY and QTRY_VERIFY leave with a plain return, which does not compile in a function
        // that returns int. Inside this lambda they leave only the lambda, and the id is returned
        // either way.
        [&] {
            QVERIFY(id >= 0);
            QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
            QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
        }();
        return id;
    }

    // Two bytes a sample and 8000 samples a second: 48000 bytes are 3.0 seconds. A file that does
    // not exist yet counts as 0, and a new QFileInfo each time avoids a remembered size.
    double heardSeconds() const { return QFileInfo(m_heard).size() / 2.0 / 8000.0; }

    void waitForHeardSeconds(double seconds)
    {
        // The limit is the sound's own length plus ten seconds, so 13000 ms for 3.0 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(heardSeconds() >= seconds, int(seconds * 1000) + 10000);
    }

    // What bob heard in the last call (the recording is complete once the call closed).
    QVector<qint16> bobRecording()
    {
        // Read again until it yields samples, for at most five seconds; after that the result is
        // empty.
        QVector<qint16> samples;
        (void)QTest::qWaitFor(
            [&] {
                samples = readWavSamples(m_bob->latestRecording(QStringLiteral("dec")));
                return !samples.isEmpty();
            },
            5000);
        return samples;
    }

    // Shared by all the tests and not owned here: they start it and shut it down but do not delete
    // it.
    PjwLibrary *m_lib = nullptr;
    std::unique_ptr<SipTestbed> m_bed;
    // Declared after m_bed so that it is also destroyed before it.
    std::unique_ptr<BaresipPeer> m_bob;
    QString m_heard;
    // The soft limit on open files before a test raised it.
    std::optional<rlimit> m_limitBefore;
};

QTEST_GUILESS_MAIN(TestNativeCalls)
#include "tst_native_calls.moc"
