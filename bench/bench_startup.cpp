// Start-up cost of the real binary against a bare Qt Widgets window (bench_startup_reference), side by side in
// one run: wall time from process start to the first window painted with content (the sign-in page or the
// shell, not the splash), resident memory and mapped shared libraries at that moment. Runs alternate between
// the two, so both see the same machine load.
// Usage: bench_startup [--start-minimized] [path-to-tervanis] [runs] [path-to-reference] [another-tervanis...]
// Further builds of the application (another commit's, to compare) join the same alternation, each against the
// same bare window. --start-minimized stores the window preference "start minimised" in the session's keyring for
// the runs (as the window tab of the settings stores it, removed afterwards): the application is then measured to
// its first page up, painted or not.
// Under X11 (DISPLAY set) the xcb platform is used, otherwise offscreen; QT_QPA_PLATFORM overrides both.
// bench_startup_session.sh runs it in a session of its own (virtual X server, private bus, unlocked throwaway
// keyring), where no keyring prompt holds up the application.
#include "core/window/window_prefs_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct FirstFrame
{
    double millis = 0;
    qint64 rssKb = 0;
    int libraries = -1;
};

struct Series
{
    QList<double> millis;
    QList<qint64> rssKb;
    QList<int> libraries;

    void add(const FirstFrame &frame)
    {
        millis.append(frame.millis);
        rssKb.append(frame.rssKb);
        libraries.append(frame.libraries);
    }
};

template<typename T>
T medianOf(QList<T> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

std::optional<FirstFrame> runOnce(const QString &binary, const QStringList &arguments, const QProcessEnvironment &env)
{
    static const QRegularExpression line(QStringLiteral("first-frame rss-kb=(\\d+)(?: libs=(\\d+))?"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(binary, arguments);
    QString out;
    std::optional<FirstFrame> frame;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(20);
        out += QString::fromUtf8(process.readAllStandardOutput());
        const auto match = line.match(out);
        if (match.hasMatch() && !frame) {
            frame = FirstFrame {timer.nsecsElapsed() / 1e6, match.captured(1).toLongLong(),
                match.captured(2).isEmpty() ? -1 : match.captured(2).toInt()};
        }
        if (timer.elapsed() > 60000) {
            process.kill();
            break;
        }
    }
    process.waitForFinished();
    if (!frame) {
        std::fprintf(stderr, "%s: no first frame (exit %d)\n%s\n", qPrintable(binary), process.exitCode(),
            process.readAllStandardError().constData());
    }
    return frame;
}

// The preference in the session's keyring, where every start of the application reads it.
bool storeStartMinimized(bool on)
{
    try {
        QCoro::waitFor(tervanis::WindowPrefsStore().saveStartMinimized(on));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void printSeries(const QString &name, const Series &series)
{
    std::printf("%-10s first frame median %7.1f ms (min %.1f, max %.1f)  rss median %6.1f MiB  libraries %d\n",
        qPrintable(name), medianOf(series.millis), *std::min_element(series.millis.begin(), series.millis.end()),
        *std::max_element(series.millis.begin(), series.millis.end()), medianOf(series.rssKb) / 1024.0,
        medianOf(series.libraries));
}

void printRatio(const QString &name, const Series &series, const Series &bare)
{
    std::printf("%-10s wall %.2fx  rss %.2fx  (goal: wall <= 1.5x, rss <= 1.3x)\n", qPrintable(name),
        medianOf(series.millis) / medianOf(bare.millis), double(medianOf(series.rssKb)) / double(medianOf(bare.rssKb)));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool startMinimized = args.removeAll(QStringLiteral("--start-minimized")) > 0;
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString binary = args.size() > 1 ? args.at(1) : binDir + QStringLiteral("/../src/tervanis");
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 10;
    const QString reference = args.size() > 3 ? args.at(3) : binDir + QStringLiteral("/bench_startup_reference");
    QStringList products {binary};
    products.append(args.mid(4));
    for (const QString &path : products + QStringList {reference}) {
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "no binary at %s\n", qPrintable(path));
            return 2;
        }
    }

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString platform = env.contains("DISPLAY") ? QStringLiteral("xcb") : QStringLiteral("offscreen");
    env.insert("QT_QPA_PLATFORM", env.value("QT_QPA_PLATFORM", platform));
    env.insert("HOME", home.path());
    env.insert("APPDATA", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");

    if (startMinimized && !storeStartMinimized(true)) {
        std::fprintf(stderr, "the keyring did not take the start-minimised preference\n");
        return 2;
    }
    // One unmeasured start of each first, so none pays for a cold page cache.
    for (const QString &product : std::as_const(products)) {
        runOnce(product, {QStringLiteral("--quit-after-first-frame")}, env);
    }
    runOnce(reference, {}, env);

    QList<Series> measured(products.size());
    Series bare;
    for (int i = 0; i < runs; ++i) {
        // Every other round in the reverse order, so that no build always starts right after another.
        for (qsizetype k = 0; k < products.size(); ++k) {
            const qsizetype p = i % 2 == 0 ? k : products.size() - 1 - k;
            const auto ours = runOnce(products.at(p), {QStringLiteral("--quit-after-first-frame")}, env);
            if (!ours) {
                return 1;
            }
            measured[p].add(*ours);
        }
        const auto theirs = runOnce(reference, {}, env);
        if (!theirs) {
            return 1;
        }
        bare.add(*theirs);
    }
    // One product is named as before; several by their paths, in the order given.
    const auto nameOf
        = [&products](qsizetype p) { return products.size() == 1 ? QStringLiteral("tervanis") : products.at(p); };
    if (startMinimized) {
        storeStartMinimized(false);
    }
    std::printf("start-up to first frame%s, %d runs each, platform %s\n",
        startMinimized ? " (started minimised: first page up)" : "", runs, qPrintable(env.value("QT_QPA_PLATFORM")));
    for (qsizetype p = 0; p < products.size(); ++p) {
        printSeries(nameOf(p), measured.at(p));
    }
    printSeries(QStringLiteral("bare"), bare);
    for (qsizetype p = 0; p < products.size(); ++p) {
        printRatio(products.size() == 1 ? QStringLiteral("ratio") : nameOf(p), measured.at(p), bare);
    }
    return 0;
}
