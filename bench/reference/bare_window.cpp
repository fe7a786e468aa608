// The reference bench_startup measures the application against: a bare Qt Widgets window (a main window holding
// a list view), printing the same first-frame line as the application's --quit-after-first-frame.
#include <QApplication>
#include <QFile>
#include <QListView>
#include <QMainWindow>
#include <QSet>
#include <QStringListModel>
#include <QTimer>

#include <cstdio>

namespace {

// Shows a three-row list, waits for the first paint event on the list's viewport, then prints
// resident memory and the count of mapped libraries and quits. The event filter goes in before
// show(), so the first paint cannot slip past it. Both figures are read from /proc when the line
// is printed.
QByteArray bareResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return "?";
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // For "VmRSS:   51234 kB", mid(6) drops the label, trimmed() the padding, and the
            // first field left is "51234".
            return line.mid(6).trimmed().split(' ').value(0);
        }
    }
    return "?";
}

int bareMappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return -1;
    }
    QSet<QByteArray> libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.indexOf(".so", slash) >= 0) {
            // A library is mapped in several segments, one line each; keeping only the path makes
            // them one entry in the set.
            libraries.insert(line.mid(slash));
        }
    }
    return int(libraries.size());
}

class FirstPaintWatch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            // Reported after the paint has finished, not from inside it.
            QTimer::singleShot(0, [] {
                std::printf("first-frame rss-kb=%s libs=%d\n", bareResidentKilobytes().constData(),
                            bareMappedLibraries());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        // The base class returns false, so the paint still reaches the viewport.
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto *list = new QListView(&window);
    list->setModel(new QStringListModel({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, list));
    window.setCentralWidget(list);
    FirstPaintWatch watch;
    // A scroll area's contents are painted on its viewport, so the filter belongs there.
    list->viewport()->installEventFilter(&watch);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
