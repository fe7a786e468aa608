// Call benchmark of the native SIP library against baresip on loopback, through kamailio, like for like: both
// callers reach the proxy over TLS and the far end over UDP, G.711 and plain RTP, every party says a sine tone and
// plays what it hears into a null sink.
//   - call set-up time (dial to confirmed) of the library, against baresip calling baresip;
//   - CPU time of this process against the far end's during one long call (default 60 s).
// Usage: bench_native_call [call seconds] [set-up rounds]
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

using namespace tervanis::test;

namespace {

double selfCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    const QString text = QString::fromLatin1(stat.readAll());
    // Fields after the command name (which may hold blanks) start after the last ')'.
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void printStats(const char *label, QList<double> values)
{
    if (values.isEmpty()) {
        std::printf("%-38s no samples\n", label);
        return;
    }
    std::sort(values.begin(), values.end());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
    std::printf("%-38s n=%lld  min %.1f  median %.1f  mean %.1f  max %.1f ms\n", label, qlonglong(values.size()),
        values.first(), values.at(values.size() / 2), mean, values.last());
}

// baresip's configuration plays into ALSA's "null" device, which takes samples as fast as they come, so its
// player thread spins a whole core. The far ends here play into a sink paced like a sound card's instead.
const QString kPacedNullPlayer = QStringLiteral("audio_player\taubridge,bench_sink\n"
                                                "audio_alert\taubridge,bench_sink\n"
                                                "module\taubridge.so\n");

std::unique_ptr<BaresipPeer> startNullSinkFarEnd(
    SipTestbed &bed, const QString &user, int toneHz, QString *error, const QString &moreConfig = QString())
{
    auto peer = std::make_unique<BaresipPeer>();
    BaresipOptions options = bed.farEndOptions(user);
    options.toneHz = toneHz;
    options.extraConfig = moreConfig + kPacedNullPlayer;
    if (!peer->start(bed.path(), options, error)) {
        return nullptr;
    }
    return peer;
}

QString describeDumps(const QFileInfoList &dumps)
{
    QStringList parts;
    for (const QFileInfo &dump : dumps) {
        parts.append(QStringLiteral("%1 %2 kB").arg(dump.fileName()).arg(dump.size() / 1024));
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

bool fail(const QString &why)
{
    std::fprintf(stderr, "bench_native_call: %s\n", qPrintable(why));
    return false;
}

bool run(int callSeconds, int rounds)
{
    SipTestbed bed;
    QString error;
    if (!bed.startRegistrar(&error)) {
        return fail(error);
    }
    qputenv("PJW_CA_FILE", bed.caFile().toUtf8());
    qputenv("PJW_AUDIO_SOURCE", "tone:440");
    qputenv("PJW_AUDIO_SINK", "null");
    PjwLibrary *lib = PjwLibrary::shared(&error);
    if (!lib) {
        return fail(error);
    }
    if (lib->startWithEvents() != 0) {
        return fail(QStringLiteral("the library did not start"));
    }
    lib->registerAccount(QStringLiteral("alice"), QStringLiteral("alicepw"), bed.domain());
    if (!QTest::qWaitFor([&] { return lib->lastRegistrationCode() == 2; }, 15000)) {
        return fail(QStringLiteral("no registration"));
    }
    auto bob = startNullSinkFarEnd(bed, QStringLiteral("bob"), 1000, &error);
    // carol dials like the library does: over TLS to the proxy, trusting the same CA.
    auto carol = bob ? startNullSinkFarEnd(bed, QStringLiteral("carol"), 2000, &error,
                           QStringLiteral("sip_cafile\t%1\n").arg(bed.caFile()))
                     : nullptr;
    if (!bob || !carol) {
        return fail(error);
    }

    // Set-up: the library dialling bob.
    QList<double> ours;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const int id = lib->call(QStringLiteral("bob"));
        if (id < 0 || !QTest::qWaitFor([&] { return lib->hasEvent(2, id, 5); }, 10000)) {
            return fail(QStringLiteral("call %1 not confirmed").arg(round));
        }
        ours.append(timer.nsecsElapsed() / 1e6);
        lib->hangup(id);
        if (!bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, round + 1)) {
            return fail(QStringLiteral("bob did not see the hang-up"));
        }
    }
    // Set-up: baresip (carol) dialling baresip (bob), both over UDP through the same proxy.
    QList<double> theirs;
    for (int round = 0; round < rounds; ++round) {
        const int before = carol->eventCount(QStringLiteral("CALL_ESTABLISHED"));
        QElapsedTimer timer;
        timer.start();
        carol->command(QStringLiteral("dial"),
            QStringLiteral("sip:bob@127.0.0.1:%1;transport=tls").arg(bed.kamailio().tlsPort()));
        if (!carol->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 10000, before + 1)) {
            return fail(QStringLiteral("baresip call %1 not established").arg(round));
        }
        theirs.append(timer.nsecsElapsed() / 1e6);
        carol->command(QStringLiteral("hangup"));
        if (!carol->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, round + 1)) {
            return fail(QStringLiteral("carol did not close"));
        }
    }

    // One long call: CPU of this process (library plus the idle harness) against bob's.
    const int id = lib->call(QStringLiteral("bob"));
    if (id < 0 || !QTest::qWaitFor([&] { return lib->hasEvent(2, id, 5); }, 10000)) {
        return fail(QStringLiteral("long call not confirmed"));
    }
    const double ourStart = selfCpuSeconds();
    const double bobStart = processCpuSeconds(bob->pid());
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(callSeconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double ourCpu = selfCpuSeconds() - ourStart;
    const double bobCpu = processCpuSeconds(bob->pid()) - bobStart;
    // The call carried audio both ways: bob's decoder heard our tone, and its encoder sent its own.
    const QString bobSide = bed.path() + QStringLiteral("/baresip-bob/recordings");
    // The newest pair of dumps is the long call's.
    const QFileInfoList dumps
        = QDir(bobSide).entryInfoList({QStringLiteral("dump-*.wav")}, QDir::Files, QDir::Time).mid(0, 2);
    lib->hangup(id);
    (void)bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, rounds + 1);
    lib->shutdown();

    std::printf("\nNative SIP library against baresip 1.0 on loopback (kamailio in between)\n");
    printStats("set-up, library -> baresip (TLS)", ours);
    printStats("set-up, baresip -> baresip (TLS)", theirs);
    std::printf("%-38s %.1f s wall; far end's recordings: %s\n", "long call", elapsed,
        qPrintable(describeDumps(dumps)));
    std::printf("%-38s %.3f s (%.2f%% of one core)\n", "CPU, this process", ourCpu, 100.0 * ourCpu / elapsed);
    std::printf("%-38s %.3f s (%.2f%% of one core)\n", "CPU, baresip far end", bobCpu, 100.0 * bobCpu / elapsed);
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    std::printf("%-38s CPU %.2fx (goal <= 1.5x), set-up %.2fx (goal <= 1.2x)\n", "library / baresip",
        bobCpu > 0 ? ourCpu / bobCpu : 0.0, median(ours) / median(theirs));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    return run(seconds, rounds) ? 0 : 1;
}
