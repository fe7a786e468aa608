/*
 * Drives the native call library through real calls and checks both its events and the sound each
 * side records. init() builds a fresh test bed for each test, registers alice over TLS and starts
 * bob and carol as far ends; cleanup() takes these down again, while the library object is shared
 * by the whole run. Tests open calls with establish(), act on the returned id, then look at
 * m_heard for our side and at the far ends' recordings for theirs.
 */
#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/tone_analysis.h"

#include <QTest>
#include <QVector>

#include <memory>

using namespace tervanis::test;

namespace {
// Each party sends a tone of its own. The frequencies must stay different, as toneShare() tells
// the speakers apart by them alone.
constexpr int kOurTone = 440;
constexpr int kBobTone = 1000;
constexpr int kCarolTone = 2000;
constexpr int kDaveTone = 1500;
} // namespace

// Two-party call control against baresip far ends: blind transfer, the local three-way conference and
// shutting the library down while calls are up.
class TestNativeCallControl : public QObject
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
        m_bed = std::make_unique<SipTestbed>();
        m_heard = m_bed->path() + QStringLiteral("/heard.raw");
        registerAliceOverTls(
            m_lib, m_bed.get(), QByteArray("tone:") + QByteArray::number(kOurTone), "file:" + m_heard.toUtf8());
        // A failed check in the helper returns only from the helper, so init() has to stop itself
        // here.
        if (QTest::currentTestFailed()) {
            return;
        }
        QString error;
        // true makes the far end answer by itself: bob and carol are never told to accept, while
        // dave, started with false, is.
        m_bob = m_bed->startFarEnd(QStringLiteral("bob"), kBobTone, true, &error);
        if (!m_bob) {
            qWarning().noquote() << error;
        }
        QVERIFY(m_bob);
        m_carol = m_bed->startFarEnd(QStringLiteral("carol"), kCarolTone, true, &error);
        if (!m_carol) {
            qWarning().noquote() << error;
        }
        QVERIFY(m_carol);
    }

    void cleanupTestCase() { m_lib->shutdown(); }

    void cleanup()
    {
        // The library stops first, while the far ends and the bed it talks to still exist. The
        // logs are read before the peers are destroyed.
        m_lib->shutdown();
        if (QTest::currentTestFailed()) {
            for (BaresipPeer *peer : {m_bob.get(), m_carol.get()}) {
                if (peer) {
                    qWarning().noquote() << "far end log:\n" << peer->log().right(5000);
                }
            }
        }
        m_bob.reset();
        m_carol.reset();
        m_bed.reset();
    }

    void blindTransferHandsTheFarEndToTheTarget()
    {
        const int id = establish(QStringLiteral("bob"), m_bob.get());
        QVERIFY(id >= 0);
        QCOMPARE(m_lib->blindTransfer(id, m_bed->udpUri(QStringLiteral("carol"))), 0);

        // Bob calls carol; once carol answers our leg is over.
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 15000));
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 10000);
        QVERIFY(m_bob->log().contains(QStringLiteral("REFER sip:"))
            || m_bob->eventCount(QStringLiteral("CALL_ESTABLISHED")) >= 2);
        // The first of the two events was bob's call with us; the second is his call to carol.
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000, 2));

        // Bob and carol now hear each other.
        // Let them talk for a while: the recording grows as carol hears bob.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(m_carol->latestRecording()).size() > 2.5 * 16000; }, 10000));
        // At 8000 samples of 16 bits a second, the 40000 bytes awaited above are 2.5 s of sound.
        // The recording is read only once carol's call is closed.
        m_carol->command(QStringLiteral("hangup"));
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        QVector<qint16> carolHeard;
        QVERIFY(QTest::qWaitFor(
            [&] {
                carolHeard = readWavSamples(m_carol->latestRecording());
                return carolHeard.size() > 8000;
            },
            5000));
        QVERIFY(toneShare(sliceSeconds(carolHeard, 0.5, carolHeard.size() / 8000.0), kBobTone) > 0.5);
    }

    // A person at the target takes a while to answer or decline. All that time the call is being transferred
    // (neither ended nor handed back); then it follows the target's answer. Declined, the call is ours again and
    // both sides hear each other.
    void blindTransferWaitsForThePersonAtTheTarget_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("answered after 12 s") << true << 12000;
        QTest::newRow("declined after 8 s") << false << 8000;
    }
    void blindTransferWaitsForThePersonAtTheTarget()
    {
        QFETCH(bool, answers);
        QFETCH(int, afterMs);
        QString error;
        const std::unique_ptr<BaresipPeer> dave = m_bed->startFarEnd(QStringLiteral("dave"), kDaveTone, false, &error);
        QVERIFY2(dave, qPrintable(error));
        const int id = establish(QStringLiteral("bob"), m_bob.get());
        QVERIFY(id >= 0);

        // Started before the transfer, so afterMs counts from the request and includes the time
        // until dave rings.
        QElapsedTimer since;
        since.start();
        QCOMPARE(m_lib->blindTransfer(id, m_bed->udpUri(QStringLiteral("dave"))), 0);
        QTRY_VERIFY(m_lib->hasEvent(kTransfer, id, kTransferUnderWay)); // delivered on the next turn of the loop
        QVERIFY(dave->waitForEvent(QStringLiteral("CALL_INCOMING"), 10000));
        // Looks every 250 ms, at most about 48 times in 12 s, so an early outcome or a dropped
        // call is noticed when it happens and not only at the end.
        while (since.elapsed() < afterMs) {
            QTest::qWait(250);
            QVERIFY2(transferOutcome(m_lib, id) == 0, "an outcome before the target answered");
            QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));
        }
        dave->command(answers ? QStringLiteral("accept") : QStringLiteral("hangup"));

        if (answers) {
            QTRY_COMPARE_WITH_TIMEOUT(transferOutcome(m_lib, id), kTransferred, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
            QVERIFY(dave->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
            QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000, 2));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(transferOutcome(m_lib, id), kTransferFailed, 10000);
        // Only sound recorded after the failure counts. If 14.0 s are recorded by now, the test
        // waits for 17.0 and examines 14.5 to 17.0, which leaves half a second for the audio to
        // come back.
        const double from = heardSeconds();
        QTRY_VERIFY_WITH_TIMEOUT(heardSeconds() >= from + 3.0, 15000);
        QVERIFY(!m_lib->hasEvent(kCallState, id, kDisconnected));
        const QVector<qint16> heard = sliceSeconds(readRawSamples(m_heard), from + 0.5, from + 3.0);
        QVERIFY2(toneShare(heard, kBobTone) > 0.5, "we do not hear bob after the failed transfer");
        QCOMPARE(m_lib->hangup(id), 0);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        QVERIFY2(toneShare(tail(m_bob.get(), 2.5), kOurTone) > 0.5, "bob does not hear us after the failed transfer");
    }

    void transferToAnUnsafeTargetIsRefused()
    {
        const int id = establish(QStringLiteral("bob"), m_bob.get());
        QVERIFY(id >= 0);
        // A line break in the target would begin a new header line in the SIP message, so both
        // entry points must refuse it: blindTransfer() with a non-zero result, call() with a
        // negative one. The established call is not harmed and still hangs up normally.
        QVERIFY(m_lib->blindTransfer(id, QStringLiteral("carol>\r\nX-Injected: yes")) != 0);
        QVERIFY(m_lib->call(QStringLiteral("sip:carol@127.0.0.1\r\nX-Injected: yes")) < 0);
        QVERIFY(!m_bob->log().contains(QStringLiteral("X-Injected")));
        QCOMPARE(m_lib->hangup(id), 0);
    }

    void conferenceLetsEachFarEndHearTheOther()
    {
        const int bobCall = establish(QStringLiteral("bob"), m_bob.get());
        const int carolCall = establish(QStringLiteral("carol"), m_carol.get());
        QVERIFY(bobCall >= 0 && carolCall >= 0);
        QCOMPARE(m_lib->merge(bobCall, carolCall), 0);
        const double mergedAt = heardSeconds();
        // Three seconds leave room for the windows examined below: the last 2.0 s of each far
        // end's recording, and 1.0 to 2.5 s after the merge in ours.
        QTRY_VERIFY_WITH_TIMEOUT(heardSeconds() >= mergedAt + 3.0, 15000);
        QCOMPARE(m_lib->hangup(bobCall), 0);
        QCOMPARE(m_lib->hangup(carolCall), 0);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));

        // The last seconds of each recording are after the merge: us and the other far end, both audible.
        const QVector<qint16> bobHeard = tail(m_bob.get(), 2.0);
        const QVector<qint16> carolHeard = tail(m_carol.get(), 2.0);
        // The limits are lower than the 0.5 used for a single speaker, because each party now
        // hears two tones mixed.
        QVERIFY2(toneShare(bobHeard, kCarolTone) > 0.2, "bob does not hear carol");
        QVERIFY(toneShare(bobHeard, kOurTone) > 0.05);
        QVERIFY2(toneShare(carolHeard, kBobTone) > 0.2, "carol does not hear bob");
        QVERIFY(toneShare(carolHeard, kOurTone) > 0.05);
        // And we hear both.
        const QVector<qint16> heard = readRawSamples(m_heard);
        const QVector<qint16> ours = sliceSeconds(heard, mergedAt + 1.0, mergedAt + 2.5);
        QVERIFY(toneShare(ours, kBobTone) > 0.05 && toneShare(ours, kCarolTone) > 0.05);
    }

    void mergingResumesAHeldLine()
    {
        // (Audio is checked without hold above: baresip's recorder stops at a media update.)
        const int bobCall = establish(QStringLiteral("bob"), m_bob.get());
        const int carolCall = establish(QStringLiteral("carol"), m_carol.get());
        QVERIFY(bobCall >= 0 && carolCall >= 0);
        QCOMPARE(m_lib->hold(bobCall, true), 0);
        QCOMPARE(m_lib->merge(bobCall, carolCall), 0); // right away: the resume waits for the hold's answer
        // The log must show a hold and then a resume, so the last a=sendrecv has to stand after
        // the last a=sendonly.
        QTRY_VERIFY_WITH_TIMEOUT(m_bob->log().count(QStringLiteral("a=sendonly")) >= 1
                && m_bob->log().lastIndexOf(QStringLiteral("a=sendrecv"))
                    > m_bob->log().lastIndexOf(QStringLiteral("a=sendonly")),
            5000);
        QVERIFY(m_lib->merge(bobCall, 99) != 0);
    }

    void shutdownEndsLiveCalls()
    {
        const int bobCall = establish(QStringLiteral("bob"), m_bob.get());
        const int carolCall = establish(QStringLiteral("carol"), m_carol.get());
        QVERIFY(bobCall >= 0 && carolCall >= 0);

        QElapsedTimer timer;
        timer.start();
        m_lib->shutdown();
        // shutdown() has to return within 3 s with two calls up. The far ends must still learn
        // that their calls ended, and our own disconnect events may arrive later through the event
        // loop.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        QVERIFY(m_carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        QTRY_VERIFY(m_lib->hasEvent(kCallState, bobCall, kDisconnected));
        QTRY_VERIFY(m_lib->hasEvent(kCallState, carolCall, kDisconnected));
        // Nothing is left behind: the library starts again and calls work.
        m_lib->clearEvents();
        QCOMPARE(m_lib->startWithEvents(), 0);
        m_lib->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"), m_bed->domain());
        QTRY_COMPARE_WITH_TIMEOUT(m_lib->lastRegistrationCode(), 2, 15000);
        // An id from before the restart must no longer work. This is checked before the next call,
        // which might be given the same number.
        QVERIFY(m_lib->hangup(bobCall) != 0);
        const int again = m_lib->call(QStringLiteral("bob"));
        QVERIFY(again >= 0);
        // clearEvents() above matters here: if the new call reuses an old id, a leftover confirmed
        // event would satisfy this wait at once.
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, again, kConfirmed), 10000);
    }

private:
    // Places a call and waits until both sides report it as up. Returns the library's id, or -1 if
    // the call is refused or either side is too late. The count taken beforehand makes it wait for
    // a new event: after one earlier call on this peer it waits for the second.
    int establish(const QString &user, BaresipPeer *peer)
    {
        const int before = peer->eventCount(QStringLiteral("CALL_ESTABLISHED"));
        const int id = m_lib->call(user);
        if (id < 0 || !QTest::qWaitFor([&] { return m_lib->hasEvent(kCallState, id, kConfirmed); }, 10000)
            || !peer->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000, before + 1)) {
            return -1;
        }
        return id;
    }

    // Length of our recording so far, taken from its size: two bytes a sample and 8000 samples a
    // second, so 48000 bytes are 3.0 s. A file that does not exist yet gives 0.
    double heardSeconds() const { return QFileInfo(m_heard).size() / 2.0 / 8000.0; }

    // Returns the end of the peer's latest recording without its last 0.3 s, so seconds must be
    // larger than that: 5.0 s of sound and seconds 2.0 give 3.0 to 4.7 s. As it counts back from
    // the end, the tests hang up before they call it.
    static QVector<qint16> tail(BaresipPeer *peer, double seconds)
    {
        QVector<qint16> samples;
        (void)QTest::qWaitFor(
            [&] {
                samples = readWavSamples(peer->latestRecording());
                return !samples.isEmpty();
            },
            5000);
        const double length = samples.size() / 8000.0;
        return sliceSeconds(samples, length - seconds, length - 0.3);
    }

    // Borrowed from PjwLibrary::shared(): the tests shut the library down and start it again, but
    // do not delete it.
    PjwLibrary *m_lib = nullptr;
    std::unique_ptr<SipTestbed> m_bed;
    std::unique_ptr<BaresipPeer> m_bob;
    std::unique_ptr<BaresipPeer> m_carol;
    QString m_heard;
};

QTEST_GUILESS_MAIN(TestNativeCallControl)
#include "tst_native_call_control.moc"
