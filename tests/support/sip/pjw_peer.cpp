/*
 * Runs the library in a child process and drives it through pipes, with both ends of the line
 * protocol kept here. The child, in runIfPeer, reads tab-separated commands from standard input
 * and answers with "rc" lines for results and "ev" lines for events. The parent sends a command in
 * call() and waits while onOutput sorts the answers into m_results and m_events. An "rc" line does
 * not name its command, so commands must go one at a time; the first one reports the library's
 * start.
 */
#include "support/sip/pjw_peer.h"

#include "support/process_lifetime.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTest>

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace tervanis::test {

namespace {

constexpr char kPeerMode[] = "TERVANIS_PJW_PEER";
constexpr char kField = '\t';

// One command of the driving test, run on the peer's library; its result.
int runCommand(PjwLibrary *library, const QStringList &words)
{
    // value() gives an empty string past the end of the list, so a missing argument reads as empty
    // text or 0 instead of failing.
    const QString function = words.value(0);
    auto number = [&words](int index) { return words.value(index).toInt(); };
    if (function == QLatin1String("register")) {
        return library->registerAccount(words.value(1), words.value(2), words.value(3));
    }
    if (function == QLatin1String("call")) {
        return library->call(words.value(1));
    }
    if (function == QLatin1String("answer")) {
        return library->answer(number(1));
    }
    if (function == QLatin1String("hangup")) {
        return library->hangup(number(1));
    }
    if (function == QLatin1String("hold")) {
        return library->hold(number(1), number(2) != 0);
    }
    if (function == QLatin1String("blind")) {
        return library->blindTransfer(number(1), words.value(2));
    }
    if (function == QLatin1String("attended")) {
        return library->attendedTransfer(number(1), number(2));
    }
    if (function == QLatin1String("shutdown")) {
        library->shutdown();
        return 0;
    }
    // Differs from INT_MIN, which call() returns on a timeout, so an unknown name can be told from
    // a silent peer.
    return INT_MIN + 1;
}

// Standard output to a pipe is block-buffered; without the flush the parent would wait for a line
// still held in this process.
void writeLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int PjwPeer::runIfPeer(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(kPeerMode)) {
        return -1;
    }
    QCoreApplication app(argc, argv);
    QString error;
    PjwLibrary *library = PjwLibrary::shared(&error);
    if (!library) {
        std::fprintf(stderr, "peer: %s\n", qPrintable(error));
        return 2;
    }
    QObject::connect(library, &PjwLibrary::eventPosted, &app, [](const PjwEvent &event) {
        // The remote text cannot hold a line break: the library strips control characters from it.
        writeLine("ev\t" + QByteArray::number(event.type) + kField + QByteArray::number(event.id) + kField
            + QByteArray::number(event.code) + kField + event.remote.toUtf8());
    });
    // Events posted during the start are queued, so they are written after this line, once the
    // event loop runs.
    writeLine("rc\t" + QByteArray::number(library->startWithEvents()));

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero means the parent closed the pipe or ended; a read error is treated alike. After
        // stop() the shutdown command has already run, so the library is shut down a second time
        // here.
        if (got <= 0) {
            library->shutdown();
            app.quit(); // the test is gone
            return;
        }
        pending.append(chunk, got);
        qsizetype end = 0;
        // A read may hold several commands or end inside one: complete lines are run in order and
        // the rest stays in pending for the next read.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(pending.left(end)).split(QLatin1Char(kField));
            pending.remove(0, end + 1);
            writeLine("rc\t" + QByteArray::number(runCommand(library, words)));
        }
    });
    return app.exec();
}

PjwPeer::~PjwPeer()
{
    stop();
}

bool PjwPeer::start(const QMap<QString, QString> &settings, QString *error)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPeerMode), QStringLiteral("1"));
    // Inserted last, so a setting replaces an inherited variable of the same name.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        environment.insert(it.key(), it.value());
    }
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(QCoreApplication::applicationFilePath());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PjwPeer::onOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] { m_errors += m_process.readAllStandardError(); });
    testsupport::endWithThisProcess(m_process);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("the peer did not start: ") + m_process.errorString();
        return false;
    }
    // The first result is that of startWithEvents, and anything but 0 fails the start. qWaitFor
    // keeps the event loop running, without which onOutput could not fill m_results.
    if (!QTest::qWaitFor([this] { return !m_results.isEmpty(); }, 20000) || m_results.takeFirst() != 0) {
        *error = QStringLiteral("the peer's library did not start:\n") + log();
        return false;
    }
    return true;
}

// Asks for an orderly shutdown first, then closes the child's input to end its loop, and kills it
// as the last resort. The waits add up to 5 + 5 + 2 = 12 seconds at worst.
void PjwPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    call(QStringLiteral("shutdown"), {}, 5000);
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

// Results left from an earlier call that timed out are dropped first. Arguments must not contain
// tabs or line breaks, which delimit the protocol: "hold" with "2" and "1" is sent as three
// tab-separated words and runs hold(2, true) in the peer.
int PjwPeer::call(const QString &function, const QStringList &arguments, int timeoutMs)
{
    m_results.clear();
    m_process.write((QStringList {function} + arguments).join(QLatin1Char(kField)).toUtf8() + '\n');
    if (!QTest::qWaitFor([this] { return !m_results.isEmpty(); }, timeoutMs)) {
        return INT_MIN;
    }
    return m_results.takeFirst();
}

// Collects output until a line is complete and skips lines of neither kind, such as other text
// printed by the child. Tabs inside the remote text survive because the fields from the fifth on
// are joined again; text and port of these events keep their defaults.
void PjwPeer::onOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QList<QByteArray> fields = m_buffer.left(end).split(kField);
        m_buffer.remove(0, end + 1);
        if (fields.value(0) == "rc" && fields.size() == 2) {
            m_results.append(fields.at(1).toInt());
        } else if (fields.value(0) == "ev" && fields.size() >= 5) {
            PjwEvent event;
            event.type = fields.at(1).toInt();
            event.id = fields.at(2).toInt();
            event.code = fields.at(3).toInt();
            event.remote = QString::fromUtf8(fields.mid(4).join(kField));
            m_events.append(event);
        }
    }
}

} // namespace tervanis::test
