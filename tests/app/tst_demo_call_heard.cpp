#include <QTest>

#include "features/call/call_bar.h"
#include "features/call/call_control_button.h"
#include "features/call/call_modal.h"
#include "features/call/incoming_call_overlay.h"
#include "services/telephony/audio/pulse_test_daemon.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/call_controller.h"
#include "support/demo_agent_line.h"
#include "support/demo_agent_window.h"
#include "support/demo_sip.h"
#include "support/desktop_env.h"
#include "support/sink_timeline.h"
#include "support/sip/tone_analysis.h"

#include <QCursor>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace tervanis;
using desktoptest::DesktopEnv;
using tervanis::test::RenderDating;
using tervanis::test::SinkTimeline;
using tervanis::testsupport::DemoAgentLine;
using tervanis::testsupport::DemoSipStack;

namespace {

// What the agent hears is read in 5 ms blocks, about two periods of the far end's tone.
constexpr qint64 kBlock = SinkTimeline::rate / 200;
// How long the tone must stay away for the line to count as silent.
constexpr double kQuietMs = 400;
// What the agent waits at most, from the click: for the caller's voice once "Aceptar" is clicked, and for the line
// to go silent on hold or be heard again on resume.
constexpr double kFirstSoundMs = 300;
constexpr double kHoldMs = 200;
// What the agent's microphone says: the tone party does not say it back, the echo party does.
constexpr int kAgentVoiceHz = 1000;
// What the agent waits at most, from the click that resumes a call with the echo party, to hear the own voice again.
constexpr double kEchoBackMs = 1000;

QPoint centreOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

double blockLevel(const QVector<qint16> &samples, qsizetype at)
{
    return tervanis::test::rmsLevel(samples.mid(at, kBlock));
}

// Whether every figure (ms, -1 for never) is within the bound.
bool within(const QList<double> &figures, double boundMs)
{
    return std::all_of(
        figures.cbegin(), figures.cend(), [boundMs](double figure) { return figure >= 0 && figure <= boundMs; });
}

QString msText(const QList<double> &figures)
{
    QStringList parts;
    for (const double figure : figures) {
        parts.append(QString::number(figure, 'f', 0));
    }
    return parts.join(QStringLiteral(", "));
}

// The blocks of the samples whose level is above the threshold.
QList<qsizetype> loudBlocks(const QVector<qint16> &samples, double threshold)
{
    QList<qsizetype> loud;
    for (qsizetype at = 0; at + kBlock <= samples.size(); at += kBlock) {
        if (blockLevel(samples, at) > threshold) {
            loud.append(at);
        }
    }
    return loud;
}

// Dates the first mouse press the application receives by the X server's time of it.
class PressWitness : public QObject
{
public:
    // CLOCK_MONOTONIC in ms; -1 when no press came.
    double pressedAtMs() const { return m_pressedAt; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && m_pressedAt < 0) {
            const double now = RenderDating::monotonicMs();
            const quint32 age = quint32(quint64(now)) - quint32(static_cast<QInputEvent *>(event)->timestamp());
            m_pressedAt = age < 60000 ? now - age : now;
        }
        return false;
    }

private:
    double m_pressedAt = -1;
};

} // namespace

// The agent's window on the X server (Xvfb with a window manager) against the demo stack, with the call's sound
// played on the sound server as the agent would hear it: a demo call answered with "Aceptar" is heard at once, and
// the hold control silences it and brings it back at once, call after call and cycle after cycle. The loudspeaker
// is recorded and dated on the same clock as the clicks xdotool makes.
class TestDemoCallHeard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    audiotest::PulseTestDaemon m_pulse;
    DemoAgentLine m_line {m_home.path(), DemoAgentLine::CallSound::soundServer};
    testsupport::DemoAgentWindow m_agent {m_line};
    SinkTimeline m_speaker;
    double m_toneLevel = 0; // of the far end's tone, as the loudspeaker plays it

    kit::ProviderContainer &container() { return m_line.container(); }
    std::optional<ActiveCall> currentCall() { return m_line.currentCall(); }
    IncomingCallOverlay *overlay() const { return m_agent.overlay(); }
    // The hold control of the call bar on screen.
    CallControlButton *holdControl() const
    {
        for (CallBar *bar : m_agent.window()->findChildren<CallBar *>()) {
            if (bar->isVisible() && bar->hasCall()) {
                return bar->control(CallBar::Control::hold);
            }
        }
        return nullptr;
    }

    // Clicks the widget as the agent does, with the window's event loop running meanwhile; when the X server took
    // the press (CLOCK_MONOTONIC, ms), or -1.
    double clickOn(QWidget *widget)
    {
        const QPoint point = centreOf(widget);
        // Waiting for the pointer to move (--sync) would wait for good when it is there already.
        if (QCursor::pos() != point
            && !DesktopEnv::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                QString::number(point.x()), QString::number(point.y())})) {
            return -1;
        }
        PressWitness press;
        qApp->installEventFilter(&press);
        const double launched = RenderDating::monotonicMs();
        QProcess click;
        click.start(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
        const bool clicked = QTest::qWaitFor([&click] { return click.state() == QProcess::NotRunning; }, 15000)
            && click.exitStatus() == QProcess::NormalExit && click.exitCode() == 0;
        qApp->removeEventFilter(&press);
        if (!clicked) {
            return -1;
        }
        // The press carries the X server's time (CLOCK_MONOTONIC in ms, 32 bits); the launch of xdotool is the
        // earliest the click can be, should the time not be readable.
        const double pressed = press.pressedAtMs();
        return pressed >= launched - 1 ? pressed : launched;
    }

    // The loudspeaker from the time on (ms) for as long.
    QVector<qint16> heard(double fromMs, double forMs)
    {
        if (!m_speaker.waitUntilMs(fromMs + forMs)) {
            return {};
        }
        return m_speaker.samples(m_speaker.frameAtMs(fromMs), m_speaker.frameAtMs(fromMs + forMs));
    }

    // How long after the time (ms) the tone is heard, or -1 when it is not within forMs.
    double toneStartsAfter(double atMs, double forMs)
    {
        const QVector<qint16> samples = heard(atMs, forMs);
        const QList<qsizetype> loud = loudBlocks(samples, m_toneLevel / 4);
        if (loud.isEmpty()) {
            return -1;
        }
        return double(loud.first()) * 1000.0 / SinkTimeline::rate;
    }

    // How long after the time (ms) the tone stops for good (kQuietMs at least), or -1 when it is still heard.
    double toneStopsAfter(double atMs, double forMs)
    {
        const QVector<qint16> samples = heard(atMs, forMs + kQuietMs);
        const QList<qsizetype> loud = loudBlocks(samples, m_toneLevel / 4);
        const double stopped = loud.isEmpty() ? 0 : double(loud.last() + kBlock) * 1000.0 / SinkTimeline::rate;
        return stopped <= forMs ? stopped : -1;
    }

    // The share of 5 ms blocks without the tone, over the time (ms) from now on: a line that keeps playing has none.
    double gapsOver(double forMs)
    {
        const double from = RenderDating::monotonicMs();
        const QVector<qint16> samples = heard(from, forMs);
        const qsizetype blocks = samples.size() / kBlock;
        return blocks == 0 ? 1.0 : 1.0 - double(loudBlocks(samples, m_toneLevel / 4).size()) / double(blocks);
    }

    // 2002 calls and the agent accepts it in the window; accepted is when the click was made.
    void answerEchoCall(double *accepted)
    {
        if (const QString failed = m_line.ring(QStringLiteral("2002")); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QTRY_VERIFY_WITH_TIMEOUT(overlay()->isVisible(), 10000);
        *accepted = clickOn(overlay()->acceptButton());
        QVERIFY(*accepted > 0);
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 15000);
    }

private slots:
    void initTestCase()
    {
        const QStringList missing = testsupport::DemoAgentWindow::missingPrograms({QStringLiteral("parec")});
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "))));
        }
        QVERIFY(m_home.isValid());
        // The call plays on the default loudspeaker and listens on the default microphone; the ringtone has a
        // device of its own, so that the loudspeaker carries nothing but the call.
        QVERIFY2(m_pulse.start({QStringLiteral("load-module module-null-sink sink_name=speaker "
                                               "sink_properties=device.description=Altavoz"),
                     QStringLiteral("load-module module-null-sink sink_name=ringer "
                                    "sink_properties=device.description=Timbre"),
                     QStringLiteral("load-module module-sine-source source_name=mic rate=48000 frequency=%1")
                         .arg(kAgentVoiceHz),
                     QStringLiteral("set-default-sink speaker"), QStringLiteral("set-default-source mic")}),
            qPrintable(m_pulse.errorString()));
        // The microphone is the program's from its start: the call's capture stays on the one it opened then.
        QVERIFY(m_pulse.pactl({QStringLiteral("info")}).contains(QStringLiteral("Default Source: mic")));
        const QString started = m_line.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QString failed;
        QVERIFY2(m_speaker.start(QStringLiteral("speaker"), &failed), qPrintable(failed));
        container().set(ringtoneOutputProvider, std::optional<QString>(QStringLiteral("pulse/ringer")));
        const QString opened = m_agent.open();
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
    }

    // Every call ends, its wrap-up left unwritten, so that the next call's controls are in reach.
    void cleanup()
    {
        const bool hadCall = currentCall().has_value();
        QVERIFY(m_line.endCalls());
        if (!hadCall) {
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!CallModal::openIn(m_agent.window()).isEmpty(), 10000);
        QVERIFY(DesktopEnv::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(CallModal::openIn(m_agent.window()).isEmpty(), 10000);
    }

    void heardAtOnceThroughTheWindow_data()
    {
        QTest::addColumn<int>("cycles"); // hold and resume, one after the other
        QTest::newRow("first call of the run") << 4;
        QTest::newRow("a later call") << 4;
    }
    void heardAtOnceThroughTheWindow()
    {
        QFETCH(int, cycles);
        if (const QString failed = m_line.ring(); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QTRY_VERIFY_WITH_TIMEOUT(overlay()->isVisible(), 10000);
        QTRY_VERIFY(container().read(ringtoneServiceProvider)->isRinging());

        const double accepted = clickOn(overlay()->acceptButton());
        QVERIFY(accepted > 0);
        QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 15000);
        // The tone's own level, once it plays: the thresholds below are parts of it.
        const QVector<qint16> steady = heard(accepted + 1500, 1000);
        m_toneLevel = tervanis::test::rmsLevel(steady);
        QVERIFY2(m_toneLevel > 300, qPrintable(QStringLiteral("the call is not heard (level %1)").arg(m_toneLevel)));
        QVERIFY(tervanis::test::windowsWithTone(steady, DemoSipStack::toneHz()) >= 0.75);
        const double firstSound = toneStartsAfter(accepted, 2000);

        QList<double> holds;
        QList<double> resumes;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            QTRY_VERIFY(holdControl() && holdControl()->isVisible() && holdControl()->isEnabled());
            const double held = clickOn(holdControl());
            QVERIFY(held > 0);
            QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::held, 10000);
            QTRY_VERIFY(holdControl()->isActive());
            holds.append(toneStopsAfter(held, 2000));

            const double resumed = clickOn(holdControl());
            QVERIFY(resumed > 0);
            QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 10000);
            QTRY_VERIFY(!holdControl()->isActive());
            resumes.append(toneStartsAfter(resumed, 2000));
            // Back for good: the tone plays on without gaps.
            const double gaps = gapsOver(1000);
            QVERIFY2(gaps < 0.05, qPrintable(QStringLiteral("%1 of the call missing after a resume").arg(gaps)));
        }
        const QString figures = QStringLiteral("\"Aceptar\" to the first sound %1 ms; hold to silence %2 ms; "
                                               "resume to sound %3 ms")
                                    .arg(firstSound, 0, 'f', 0)
                                    .arg(msText(holds), msText(resumes));
        qInfo("%s", qPrintable(figures));
        QVERIFY2(firstSound >= 0 && firstSound <= kFirstSoundMs, qPrintable(figures));
        QVERIFY2(within(holds, kHoldMs) && within(resumes, kHoldMs), qPrintable(figures));
    }

    // The echo party placing the call (scripts/demo-call.sh 2002) says back what the agent says, through the window
    // and the sound server both ways.
    void echoPartyCallingSaysBackWhatTheAgentSays()
    {
        double accepted = -1;
        answerEchoCall(&accepted);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QVector<qint16> echoed = heard(accepted + 1500, 1500);
        QVERIFY2(tervanis::test::windowsWithTone(echoed, kAgentVoiceHz) >= 0.75,
            qPrintable(QStringLiteral("%1 Hz in %2 of the windows, level %3")
                           .arg(kAgentVoiceHz)
                           .arg(tervanis::test::windowsWithTone(echoed, kAgentVoiceHz))
                           .arg(tervanis::test::rmsLevel(echoed))));
    }

    // The echo party says back what the agent says again after every hold and resume, within a second of each
    // resume and for good, not only until the first hold.
    void echoPartySaysItBackAfterEveryResume()
    {
        double accepted = -1;
        answerEchoCall(&accepted);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QVector<qint16> echoed = heard(accepted + 1500, 1000);
        QVERIFY(tervanis::test::windowsWithTone(echoed, kAgentVoiceHz) >= 0.75);
        // The echo's own level: the thresholds below are parts of it.
        m_toneLevel = tervanis::test::rmsLevel(echoed);

        QList<double> resumes;
        QStringList lost;
        for (int cycle = 0; cycle < 2; ++cycle) {
            QTRY_VERIFY(holdControl() && holdControl()->isVisible() && holdControl()->isEnabled());
            QVERIFY(clickOn(holdControl()) > 0);
            QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::held, 10000);
            QTRY_VERIFY(holdControl()->isActive());
            // Held long enough for the line to go quiet.
            QVERIFY(toneStopsAfter(RenderDating::monotonicMs(), 2000) >= 0);

            const double resumed = clickOn(holdControl());
            QVERIFY(resumed > 0);
            QTRY_VERIFY_WITH_TIMEOUT(currentCall() && currentCall()->state == CallState::confirmed, 10000);
            QTRY_VERIFY(!holdControl()->isActive());
            const double back = toneStartsAfter(resumed, 3000);
            resumes.append(back);
            // Back for good: the second after it is the agent's voice said back.
            const double share
                = back < 0 ? 0 : tervanis::test::windowsWithTone(heard(resumed + back, 1000), kAgentVoiceHz);
            if (share < 0.75) {
                lost.append(QStringLiteral("resume %1: %2 Hz in %3 of the second after")
                                .arg(cycle + 1)
                                .arg(kAgentVoiceHz)
                                .arg(share, 0, 'f', 2));
            }
        }
        const QString figures = QStringLiteral("resume to the echo heard again %1 ms").arg(msText(resumes));
        qInfo("%s", qPrintable(figures));
        QVERIFY2(within(resumes, kEchoBackMs), qPrintable(figures));
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QStringLiteral("; "))));
    }

    void cleanupTestCase()
    {
        m_agent.close();
        QVERIFY(m_line.stop());
    }
};

int main(int argc, char **argv)
{
    return testsupport::runOnDemoDesktop<TestDemoCallHeard>(argc, argv);
}

#include "tst_demo_call_heard.moc"
