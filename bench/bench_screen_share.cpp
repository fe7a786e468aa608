// CPU of a screen share through the loopback media server: an X11 screen of 1920x1080 (an Xvfb of our own)
// published at 15 fps in one VP8 layer, first with nobody watching, then with one viewer drawing the frames.
// Everything runs in this one process, so each figure also holds the loopback server's share (decoding the
// published stream, and encoding it again for the viewer); the process CPU is what is measured.
// Usage: bench_screen_share [seconds per phase, default 60]

#include "kit/sfu/sfu_room.h"
#include "support/desktop_env.h"
#include "support/loopback_sfu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

namespace {

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Average CPU (in cores) over `seconds` of event-loop time.
double measure(int seconds)
{
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    return (processCpuSeconds() - cpuBefore) / (double(clock.elapsed()) / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 60;

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(10000) || !xvfb.waitForReadyRead(15000)) {
        qCritical("Xvfb did not start");
        return 1;
    }
    const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
    // Something that changes on the screen, as a desktop does.
    QProcess painter;
    painter.start(QStringLiteral("gst-launch-1.0"), {QStringLiteral("-q"), QStringLiteral("videotestsrc"),
                                                        QStringLiteral("pattern=ball"), QStringLiteral("!"),
                                                        QStringLiteral("ximagesink"), QStringLiteral("display=") + display});

    tervanis::testsupport::LoopbackSfu sfu;
    if (!sfu.listen()) {
        qCritical("%s", qPrintable(sfu.errorString()));
        return 1;
    }
    sfu.addAccount(QStringLiteral("token-agent"), QStringLiteral("agent"), QStringLiteral("Agent"));
    sfu.addAccount(QStringLiteral("token-viewer"), QStringLiteral("viewer"), QStringLiteral("Viewer"));
    kit::sfu::SfuMediaSettings settings;
    settings.iceAddresses = {QStringLiteral("127.0.0.1")};
    settings.screenSource = QStringLiteral("ximagesrc display-name=%1 use-damage=false").arg(display);
    settings.audioOutput = QStringLiteral("fakesink sync=false async=false");

    kit::sfu::SfuRoom agent({}, settings);
    desktoptest::awaitTask(agent.connect(sfu.url(), QStringLiteral("token-agent")));
    desktoptest::awaitTask(agent.setScreenShareEnabled(true)); // the defaults: 1920x1080, 15 fps, 2.5 Mbit/s
    QTest::qWait(2000);
    const double publisher = measure(seconds);

    kit::sfu::SfuRoom viewer({}, settings);
    desktoptest::awaitTask(viewer.connect(sfu.url(), QStringLiteral("token-viewer")));
    int frames = 0;
    QTest::qWait(2000);
    for (const kit::sfu::Participant &participant : viewer.remoteParticipants()) {
        for (const kit::sfu::TrackPublication &publication : participant.videoTrackPublications()) {
            if (publication.track) {
                QObject::connect(publication.track.get(), &kit::sfu::VideoTrack::frameChanged, [&frames] { ++frames; });
            }
        }
    }
    const double both = measure(seconds);

    printf("screen share 1920x1080 at 15 fps, VP8, %d s per phase (CPU in cores, 1.0 = one core busy)\n", seconds);
    printf("  publisher alone (with the server's decoding):           %.2f\n", publisher);
    printf("  publisher and viewer (with the server's re-encoding):    %.2f\n", both);
    printf("  frames drawn by the viewer: %d (%.1f per second)\n", frames, double(frames) / seconds);

    desktoptest::awaitTask(viewer.disconnect());
    desktoptest::awaitTask(agent.disconnect());
    painter.kill();
    painter.waitForFinished(3000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return 0;
}
