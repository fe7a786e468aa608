// The signed-in client against the demo platform at scale: the time to show the contacts and e-mail lists, the
// resident memory once every section has been opened, and its growth under live activity.
// Usage: bench_demo_scale [N=10000] [activity-seconds=2] [duration-seconds=1800]
// The stand-in (tests/tervanis_standin --scale N --activity S) runs as its own process, so only the client's
// memory is measured. QT_QPA_PLATFORM=offscreen works.
// BENCH_MEMORY_DETAIL=1 prints the resident memory after each section, the files with the most resident pages,
// and what trimming the heap gives back. BENCH_SNAPSHOT=file.png saves a picture of the window with the inbox
// open. Under a heap profiler, BENCH_EXIT_AFTER_OPENING=1 or
// BENCH_EXIT_AFTER_ACTIVITY=1 end the process without tearing down, so what is left allocated is what was held.
#include "app/main_window.h"
#include "app/tervanis_app.h"
#include "data/heap_release.h"
#include "data/providers/shell_selections.h"
#include "domain/entities/nav_section.h"
#include "kit/reactive/widget_ref.h"
#include "support/demo_client.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_standin.h"
#include "support/sip/peer_process.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cctype>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace tervanis;

namespace {

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const qsizetype length = qsizetype(qstrlen(field));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(length).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

qint64 residentKb()
{
    return statusKb("VmRSS:");
}

// The highest resident memory since the last resetResidentPeak(): the spikes between two samples.
qint64 residentPeakKb()
{
    return statusKb("VmHWM:");
}

void resetResidentPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

// Resident memory split into anonymous (heap, stacks) and file-backed (mapped libraries, fonts) pages.
QString residentSplit()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return QStringLiteral("?");
    }
    qint64 anonymous = 0;
    qint64 total = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const qint64 kb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
        if (line.startsWith("Rss:")) {
            total = kb;
        } else if (line.startsWith("Anonymous:")) {
            anonymous = kb;
        }
    }
    return QStringLiteral("%1 kB anonymous, %2 kB file-backed").arg(anonymous).arg(total - anonymous);
}

// The files whose pages are resident, largest first (kB), for BENCH_MEMORY_DETAIL.
QList<std::pair<qint64, QString>> residentFiles()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QHash<QString, qint64> byFile;
    if (smaps.open(QIODevice::ReadOnly)) {
        QString current;
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            if (!line.isEmpty() && !line.contains(':')) {
                continue;
            }
            if (line.startsWith("Rss:")) {
                if (!current.isEmpty()) {
                    byFile[current] += line.mid(4).trimmed().split(' ').first().toLongLong();
                }
            } else if (line.size() > 0 && std::isxdigit(static_cast<unsigned char>(line.at(0))) && line.contains('-')
                && line.indexOf(' ') < line.indexOf('-') + 20) {
                const int slash = line.indexOf('/');
                current = slash >= 0 ? QString::fromUtf8(line.mid(slash)) : QString();
            }
        }
    }
    QList<std::pair<qint64, QString>> files;
    for (auto it = byFile.cbegin(); it != byFile.cend(); ++it) {
        files.append({it.value(), it.key()});
    }
    std::sort(files.begin(), files.end(), std::greater<>());
    return files;
}

// The most rows a visible list of the window shows.
int visibleRows(QWidget *window)
{
    int most = 0;
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (view->isVisible() && view->model()) {
            most = std::max(most, view->model()->rowCount());
        }
    }
    return most;
}

// Opens a section and waits until one of its lists shows at least minRows; the milliseconds it took, or -1.
double showSection(kit::ProviderContainer &container, QWidget *window, NavSection section, int minRows)
{
    container.set(navSectionProvider, NavSection::dialer);
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    container.set(navSectionProvider, section);
    if (!QTest::qWaitFor([&] { return visibleRows(window) >= minRows; }, 120000)) {
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    tuneHeapForLargeLists(); // as the application's start-up does
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int scale = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 10000;
    const int activity = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 2;
    const int duration = args.size() > 3 ? std::max(0, args.at(3).toInt()) : 1800;

    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    const quint16 port = test::findFreePorts(1);
    const QString tlsDir = testsupport::PlatformStandIn::defaultTlsDirectory();
    QProcess standIn;
    standIn.setProcessChannelMode(QProcess::MergedChannels);
    standIn.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/tervanis_standin"),
        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--tls-dir"), tlsDir,
            QStringLiteral("--scale"), QString::number(scale), QStringLiteral("--activity"),
            QString::number(activity)});
    QString standInOutput;
    if (!QTest::qWaitFor(
            [&] {
                standInOutput += QString::fromUtf8(standIn.readAll());
                return standInOutput.contains(QStringLiteral("Platform stand-in ready"))
                    || standIn.state() == QProcess::NotRunning;
            },
            60000)
        || standIn.state() != QProcess::Running) {
        std::fprintf(stderr, "the stand-in did not start:\n%s\n", qPrintable(standInOutput));
        return 1;
    }

    // The data side is measured here; calls have their own benchmark.
    testsupport::DemoClient client(port, tlsDir, std::make_shared<testsupport::FakeTelephonyEngine>());
    kit::ProviderContainer &container = client.container();
    kit::ProviderScope scope(container);
    int status = 0;
    {
        MainWindow window;
        window.setRootView(new TervanisApp);
        window.resize(1400, 900);
        window.show();
        const qint64 beforeSignIn = residentKb();
        if (!client.signIn()) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
        QTest::qWait(2000);

        // The directory lists the demo PBX's parties and the N entries; the inbox shows its first page.
        const double contactsMs = showSection(container, &window, NavSection::contacts, scale);
        const double emailMs = showSection(container, &window, NavSection::email, 30);
        std::printf("scale %d: contacts list shown in %.0f ms, e-mail list in %.0f ms\n", scale, contactsMs, emailMs);
        if (contactsMs < 0 || emailMs < 0) {
            status = 1;
        }

        const bool detail = qEnvironmentVariableIsSet("BENCH_MEMORY_DETAIL");
        for (const NavSection section : allNavSections()) {
            container.set(navSectionProvider, section);
            QTest::qWait(1500);
            if (detail) {
                std::printf("  section %d opened: %s\n", int(section), qPrintable(residentSplit()));
            }
        }
        container.set(navSectionProvider, NavSection::chat);
        QTest::qWait(3000);
        const qint64 opened = residentKb();
        if (const QString picture = qEnvironmentVariable("BENCH_SNAPSHOT"); !picture.isEmpty()) {
            window.grab().save(picture); // what the opened inbox shows, taken after the figure
        }
        std::printf("resident memory: %lld kB before sign-in, %lld kB with every section opened (%s)\n",
            static_cast<long long>(beforeSignIn), static_cast<long long>(opened), qPrintable(residentSplit()));
#ifdef __GLIBC__
        // Where the pages are, and how much is freed heap the allocator still holds (a diagnostic: the trim
        // changes what a longer run measures after it).
        if (detail) {
            const auto files = residentFiles();
            for (qsizetype i = 0; i < std::min<qsizetype>(25, files.size()); ++i) {
                std::printf("  %6lld kB %s\n", static_cast<long long>(files.at(i).first), qPrintable(files.at(i).second));
            }
            std::printf("  %lld files mapped\n", static_cast<long long>(files.size()));
            malloc_trim(0);
            std::printf("after malloc_trim: %lld kB (%s)\n", static_cast<long long>(residentKb()),
                qPrintable(residentSplit()));
        }
#endif
        // Under a heap profiler: what is still allocated at exit is what the opened sections hold.
        if (qEnvironmentVariableIsSet("BENCH_EXIT_AFTER_OPENING")) {
            std::fflush(stdout);
            standIn.kill();
            standIn.waitForFinished(5000);
            std::exit(0);
        }
        std::fflush(stdout);

        // Live activity with the conversations open, sampled every minute (or at the end of a shorter run). The
        // stand-in's request log shows that the client is connected and follows the activity.
        standInOutput += QString::fromUtf8(standIn.readAll());
        const qsizetype logBefore = standInOutput.size();
        QElapsedTimer live;
        live.start();
        qint64 last = opened;
        qint64 highest = opened;
        while (live.elapsed() < qint64(duration) * 1000) {
            resetResidentPeak();
            QTest::qWait(int(std::min<qint64>(60000, qint64(duration) * 1000 - live.elapsed())));
            last = residentKb();
            const qint64 peak = residentPeakKb();
            highest = std::max(highest, peak);
            std::printf("  after %3lld s of activity every %d s: %lld kB (peak since the last sample %lld kB)\n",
                static_cast<long long>(live.elapsed() / 1000), activity, static_cast<long long>(last),
                static_cast<long long>(peak));
            std::fflush(stdout);
        }
        standInOutput += QString::fromUtf8(standIn.readAll());
        const QString duringActivity = standInOutput.mid(logBefore);
        std::printf("realtime channel %s; during the activity %lld requests, %lld of them for the active "
                    "conversations\n",
            standInOutput.contains(QStringLiteral("realtime client connected")) ? "connected" : "NOT connected",
            static_cast<long long>(duringActivity.count(QStringLiteral("standin: "))),
            static_cast<long long>(duringActivity.count(QStringLiteral("/contact-center/conversations/me/active"))));
        std::printf("growth over %d s of activity every %d s: %+lld kB (%.1f kB per minute)\n", duration, activity,
            static_cast<long long>(last - opened), duration > 0 ? (last - opened) * 60.0 / duration : 0.0);
        std::printf("highest resident memory during the activity: %lld kB (%+lld kB over the opened figure)\n",
            static_cast<long long>(highest), static_cast<long long>(highest - opened));
        // Under a heap profiler: what is still allocated at exit is what the activity left behind.
        if (qEnvironmentVariableIsSet("BENCH_EXIT_AFTER_ACTIVITY")) {
            standIn.kill();
            standIn.waitForFinished(5000);
            std::exit(status);
        }
        client.signOut();
    }
    standIn.terminate();
    standIn.waitForFinished(10000);
    return status;
}
