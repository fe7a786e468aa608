#include "support/sip/baresip_peer.h"
#include "support/sip/native_call_fixture.h"
#include "support/sip/peer_process.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/tone_analysis.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tervanis::test;

namespace {

constexpr int kFarTone = 440;
constexpr int kFrame = 160; // 20 ms at 8 kHz

// 20 ms frames of the samples that are silence: nothing was played while something was being said.
QStringList silentFrames(const QVector<qint16> &heard)
{
    QStringList silent;
    for (qsizetype at = 0; at + kFrame <= heard.size(); at += kFrame) {
        if (rmsLevel(heard.mid(at, kFrame)) < 1000) {
            silent.append(QString::number(double(at) / 8000.0, 'f', 2));
        }
    }
    return silent;
}

} // namespace

// A busy machine stops the whole client for a moment, again and again (here: this process is stopped for 100 ms
// every 250 ms): the far end's voice, a tone, is still heard without a silent frame. The call clock that wakes
// late must not play silence for the packets still waiting in its socket, nor lose them afterwards.
class TestNativeStalledClockCall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    SipTestbed m_bed;
    PjwLibrary *m_lib = nullptr;
    QString m_heard;

private slots:
    void initTestCase()
    {
        QString error;
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
        m_heard = m_dir.filePath(QStringLiteral("heard.raw"));
        registerAliceOverTls(m_lib, &m_bed, "tone:1000", "file:" + m_heard.toUtf8());
    }

    void cleanupTestCase()
    {
        if (m_lib) {
            m_lib->shutdown();
        }
    }

    void farEndHeardWithoutGaps()
    {
        QString error;
        // As the demo's parties: SRTP when offered.
        auto bob = m_bed.startFarEnd(QStringLiteral("bob"), kFarTone, true, &error, QStringLiteral("srtp"));
        QVERIFY2(bob, qPrintable(error));
        const int id = m_lib->call(QStringLiteral("bob"));
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
        QVERIFY(bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_heard).size() > 8000, 10000); // half a second heard
        const qint64 start = QFileInfo(m_heard).size() & ~qint64(1);

        PeerProcess stopper;
        QVERIFY2(stopper.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                         QStringLiteral("for i in $(seq 20); do kill -STOP %1; sleep 0.1; kill -CONT %1; sleep 0.15; "
                                        "done")
                             .arg(QCoreApplication::applicationPid())},
                     m_dir.filePath(QStringLiteral("stopper.log")), &error),
            qPrintable(error));
        QVERIFY(stopper.waitForExit(30000) == 0);
        // Everything said until now has come in and been played, a second on.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_heard).size() - start >= 6 * 16000, 20000);
        const int closed = bob->eventCount(QStringLiteral("CALL_CLOSED"));
        QCOMPARE(m_lib->hangup(id), 0);
        QVERIFY(bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, closed + 1));

        const QVector<qint16> heard = readRawSamples(m_heard, start).mid(0, 6 * 8000);
        const QStringList silent = silentFrames(heard);
        QVERIFY2(silent.isEmpty(), qPrintable(QStringLiteral("silent 20 ms frames at %1 s").arg(silent.join(", "))));
        QVERIFY2(windowsWithTone(heard, kFarTone) >= 0.95,
            qPrintable(QStringLiteral("the tone in %1 of the windows").arg(windowsWithTone(heard, kFarTone))));
    }
};

QTEST_GUILESS_MAIN(TestNativeStalledClockCall)
#include "tst_native_stalled_clock_call.moc"
