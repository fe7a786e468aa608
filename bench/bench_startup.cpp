// Start-up cost of the real binary: wall time from process start to the first painted window, and resident
// memory at that moment. Usage: bench_startup [path-to-tervanis] [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString binary = args.size() > 1 ? args.at(1)
                                           : QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tervanis");
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 10;
    if (!QFileInfo::exists(binary)) {
        std::fprintf(stderr, "no binary at %s\n", qPrintable(binary));
        return 2;
    }

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", env.value("QT_QPA_PLATFORM", "offscreen"));
    env.insert("HOME", home.path());
    env.insert("APPDATA", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");

    const QRegularExpression rssLine(QStringLiteral("first-frame rss-kb=(\\d+)"));
    QList<double> millis;
    QList<qint64> rss;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(binary, {QStringLiteral("--quit-after-first-frame")});
        QString out;
        double firstFrameMs = -1;
        while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
            process.waitForReadyRead(100);
            out += QString::fromUtf8(process.readAllStandardOutput());
            const auto match = rssLine.match(out);
            if (match.hasMatch() && firstFrameMs < 0) {
                firstFrameMs = timer.nsecsElapsed() / 1e6;
                rss.append(match.captured(1).toLongLong());
            }
            if (timer.elapsed() > 60000) {
                process.kill();
                break;
            }
        }
        process.waitForFinished();
        if (firstFrameMs < 0) {
            std::fprintf(stderr, "run %d: no first frame (exit %d)\n", i, process.exitCode());
            return 1;
        }
        millis.append(firstFrameMs);
    }
    std::sort(millis.begin(), millis.end());
    std::sort(rss.begin(), rss.end());
    std::printf("startup to first frame over %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", runs,
                millis.first(), millis.at(millis.size() / 2), millis.last());
    std::printf("resident memory at first frame: median %lld kB (min %lld, max %lld)\n",
                static_cast<long long>(rss.at(rss.size() / 2)), static_cast<long long>(rss.first()),
                static_cast<long long>(rss.last()));
    return 0;
}
