// The conference grid with nine people on video (the user and eight others, an in-memory room fed with 640x360
// pictures at 30 fps each): the time to draw one frame of the whole page, and the CPU while the pictures move.
// Usage: bench_conference_grid [seconds of moving pictures, default 20]

#include "features/video/conference/conference_screen.h"
#include "features/video/conference/conference_widgets.h"
#include "kit/reactive/reactive.h"
#include "kit/sfu/fake_room.h"
#include "services/screenshare/screen_share_controller.h"
#include "services/telephony/audio/audio_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace tervanis;

namespace {

// Fills a conference page from an in-memory room and measures it in two phases. The setup
// publishes a camera track for each remote participant, hands the room to the page through a
// provider override and waits until the grid is complete. The first phase changes every picture
// and times the rendering of the page into an image; the second lets a timer feed the same tracks
// while the event loop runs and compares CPU time with wall time. Both phases share the track
// list, which is complete only once the grid exists.
constexpr int kBenchPeople = 9;
constexpr int kBenchFps = 30;

double benchCpuSeconds()
{
    // The figure covers all threads of the process, user and system time together, so a rate built
    // from it can exceed one core. For example, 1.7 s of user and 0.5 s of system time give 2.2 s.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A picture that changes every frame, as a camera's does.
QImage benchPicture(int index, int frame)
{
    QImage image(640, 360, QImage::Format_RGB32);
    // Steps of 40 degrees keep the nine pictures apart in hue, and the modulo keeps the hue below
    // 360: index 8 at frame 50 gives 370, which wraps to 10.
    image.fill(QColor::fromHsv((index * 40 + frame) % 360, 120, 160));
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint((frame * 7) % 640, 180), 40, 40);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this has to come first.
    // It replaces any value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20;

    auto room = std::make_shared<kit::sfu::FakeRoom>();
    QList<std::shared_ptr<kit::sfu::VideoTrack>> tracks;
    // Starting at 1 adds eight remote people and leaves index 0 for the track that is prepended
    // later.
    for (int i = 1; i < kBenchPeople; ++i) {
        auto track = std::make_shared<kit::sfu::VideoTrack>();
        track->setFrame(benchPicture(i, 0));
        tracks << track;
        kit::sfu::Participant person;
        person.identity = QStringLiteral("p%1").arg(i);
        person.name = QStringLiteral("Persona %1").arg(i);
        person.trackPublications << kit::sfu::TrackPublication {QStringLiteral("TR_%1").arg(i), QStringLiteral("cam"),
            kit::sfu::TrackKind::video, kit::sfu::TrackSource::camera, true, false, track};
        room->addRemoteParticipant(person);
    }
    // The factory ignores its options and returns the room filled above. The device list resolves
    // to an empty one.
    kit::ProviderContainer container(
        {sfuRoomFactoryProvider.overrideWithValue(kit::sfu::RoomFactory(
             [room](const kit::sfu::RoomOptions &) -> std::shared_ptr<kit::sfu::Room> { return room; })),
            audioDevicesProvider.overrideWith([](kit::Ref &) -> QCoro::Task<QList<AudioDevice>> { co_return {}; })});
    kit::ProviderScope scope(container);

    QWidget window;
    window.resize(1280, 800);
    window.show();
    VideoRoom videoRoom;
    videoRoom.id = QStringLiteral("bench");
    videoRoom.name = QStringLiteral("Grid");
    VideoJoinInfo join;
    join.serverUrl = QStringLiteral("wss://bench");
    join.token = QStringLiteral("bench");
    auto *page = new ConferenceScreen(videoRoom, join, true, true, &container);
    page->openOver(&window);
    if (!QTest::qWaitFor(
            [page] {
                // The size is compared first, so first() is not called on an empty list.
                return page->grid()->tiles().size() == kBenchPeople && page->grid()->tiles().first()->showsVideo();
            },
            10000)) {
        std::fprintf(stderr, "the grid did not fill\n");
        return 1;
    }
    // With this track in front, position i in the list matches picture index i for all nine.
    tracks.prepend(page->grid()->tiles().first()->tile().video);

    // Frame time: every picture changes, then the whole page is drawn.
    QImage target(window.size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> times;
    for (int frame = 0; frame < 200; ++frame) {
        for (int i = 0; i < tracks.size(); ++i) {
            tracks[i]->setFrame(benchPicture(i, frame));
        }
        // Reactions to the new pictures are delivered before the clock starts, which keeps them
        // out of the drawing time.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        QPainter painter(&target);
        page->render(&painter);
        painter.end();
        times << clock.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) {
        sum += t;
    }
    // With 200 sorted samples the median is the one at index 100 and p95 the one at index 190.
    std::printf("frame of the page, %d tiles on video at 1280x800: mean %.2f ms, median %.2f ms, p95 %.2f ms\n",
        kBenchPeople, sum / times.size(), times.at(times.size() / 2), times.at(int(times.size() * 0.95)));

    // CPU while every picture moves at 30 fps and the page repaints as frames arrive.
    int frame = 0;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        ++frame;
        for (int i = 0; i < tracks.size(); ++i) {
            tracks[i]->setFrame(benchPicture(i, frame));
        }
    });
    // The integer division gives 33 ms, so the real rate is slightly above 30 pictures a second.
    feed.start(1000 / kBenchFps);
    const double cpuBefore = benchCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // This wait runs the event loop, without which neither the feed timer nor the repaints would
    // happen.
    QTest::qWait(seconds * 1000);
    // For example, 5 s of CPU time over 20 s of wall time is 0.25, printed as 25 %.
    const double cores = (benchCpuSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000.0);
    feed.stop();
    std::printf("CPU with %d pictures at %d fps for %d s (feeding the pictures included): %.1f %% of one core\n",
        kBenchPeople, kBenchFps, seconds, cores * 100);
    // The page was given a pointer to the container, so it is deleted before the container is
    // disposed.
    delete page;
    container.dispose();
    return 0;
}
