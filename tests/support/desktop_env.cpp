#include "support/desktop_env.h"

#include "support/process_lifetime.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace desktoptest {

namespace {

constexpr auto markerVariable = "KIT_DESKTOP_SESSION_ROOT";
constexpr auto systemPython = "/usr/bin/python3"; // dbusmock is installed for the system interpreter only

bool makeDir(const QByteArray &path, mode_t mode = 0700)
{
    return ::mkdir(path.constData(), mode) == 0;
}

// Debian's session.conf minus the standard service folders: a bus on which nothing is activated.
QByteArray writeBareConfig(const QByteArray &root)
{
    QFile source(QStringLiteral("/usr/share/dbus-1/session.conf"));
    if (!source.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray text = source.readAll();
    text.replace("<standard_session_servicedirs />", "");
    const QByteArray path = root + "/bare-bus.conf";
    QFile target(QString::fromLocal8Bit(path));
    if (!target.open(QIODevice::WriteOnly) || target.write(text) != text.size()) {
        return {};
    }
    return path;
}

// Starts Xvfb on a free display; returns its pid and the display it chose, or -1.
pid_t startXvfbOnce(std::string &display)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return -1;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        tervanis::testsupport::endWithParent(parent);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
            static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    display.clear();
    char c = 0;
    while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
        display.push_back(c);
    }
    ::close(fds[0]);
    if (pid <= 0 || display.empty()) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    return pid;
}

// The process that listens on a display's socket (the file, or the abstract name of the same path that X clients on
// Linux try first), 0 when nothing accepts a connection there.
pid_t listenerOn(const std::string &display, bool abstract)
{
    const std::string path = "/tmp/.X11-unix/X" + display;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0; // an abstract name starts with a zero byte
    std::memcpy(address.sun_path + offset, path.c_str(), std::min(path.size(), sizeof(address.sun_path) - 1 - offset));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    pid_t listener = 0;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), length) == 0) {
        ucred credentials {};
        socklen_t size = sizeof(credentials);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
            listener = credentials.pid;
        }
    }
    ::close(fd);
    return listener;
}

// Whether the display's sockets are this server's, and it is still running a moment later. When several servers
// start and stop at once, one can name a display whose abstract socket a server that is ending still holds (a
// client would reach that one), or whose socket file an ending server removes; it can also exit because another
// has locked the display.
bool xvfbServes(pid_t pid, const std::string &display)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) {
            return false;
        }
        const pid_t onFile = listenerOn(display, false);
        const pid_t onName = listenerOn(display, true);
        if (onFile == pid && (onName == pid || onName == 0)) {
            ::usleep(200 * 1000);
            return ::waitpid(pid, nullptr, WNOHANG) == 0 && listenerOn(display, false) == pid;
        }
        ::usleep(100 * 1000);
    }
    return false;
}

// Starts Xvfb on a free display; returns its pid and sets DISPLAY, or -1. A server that names a display and then
// does not serve it is replaced by a new one.
pid_t startXvfb()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string display;
        const pid_t pid = startXvfbOnce(display);
        if (pid < 0) {
            continue;
        }
        if (xvfbServes(pid, display)) {
            ::setenv("DISPLAY", (":" + display).c_str(), 1);
            return pid;
        }
        ::fprintf(stderr, "Xvfb named display :%s but does not serve it; starting another\n", display.c_str());
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return -1;
}

} // namespace

bool startWindowManager(QProcess &windowManager)
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        return false;
    }
    tervanis::testsupport::endWithThisProcess(windowManager);
    windowManager.start(openbox, {QStringLiteral("--sm-disable")});
    if (!windowManager.waitForStarted()) {
        return false;
    }
    // Up to 30 s: on a busy machine the window manager can take a while to claim the screen.
    for (int i = 0; i < 300; ++i) {
        if (QProcess::execute(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window")})
            == 0) {
            return true;
        }
        windowManager.waitForFinished(100);
    }
    return false;
}

QString sessionRoot()
{
    return qEnvironmentVariable(markerVariable);
}

int runInPrivateSession(int argc, char **argv, const SessionOptions &options)
{
    if (qEnvironmentVariableIsSet(markerVariable)) {
        return -1;
    }
    QByteArray root = QDir::tempPath().toLocal8Bit() + "/kit-desktop-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr) {
        ::perror("mkdtemp");
        return 1;
    }
    const QByteArray home = root + "/home";
    const QByteArray runtime = root + "/runtime";
    makeDir(home);
    makeDir(runtime);
    makeDir(home + "/.config");
    makeDir(home + "/.local");
    makeDir(home + "/.local/share");
    makeDir(home + "/.cache");
    makeDir(root + "/tmp");
    ::setenv("HOME", home.constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    ::setenv("TMPDIR", (root + "/tmp").constData(), 1);
    ::setenv(markerVariable, root.constData(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");

    const QByteArray bareConfig = writeBareConfig(root);
    ::setenv("KIT_DESKTOP_BARE_BUS_CONFIG", bareConfig.constData(), 1);

    pid_t xvfb = -1;
    if (options.xvfb) {
        xvfb = startXvfb();
        if (xvfb < 0) {
            ::fprintf(stderr, "could not start Xvfb\n");
            return 1;
        }
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    // The session (dbus-run-session, its bus and this binary's re-run) is a process group of its own, which a
    // watcher ends when this process ends, however it ends: dbus-run-session leaves its bus and child running when
    // it is killed itself.
    int watch[2];
    if (::pipe2(watch, O_CLOEXEC) != 0) {
        ::perror("pipe2");
        return 1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        std::vector<const char *> args {"dbus-run-session"};
        const QByteArray configArg = "--config-file=" + bareConfig;
        if (options.bareBus) {
            args.push_back(configArg.constData());
        }
        args.push_back("--");
        for (int i = 0; i < argc; ++i) {
            args.push_back(argv[i]);
        }
        args.push_back(nullptr);
        ::execvp("dbus-run-session", const_cast<char *const *>(args.data()));
        ::_exit(127);
    }
    ::setpgid(child, child); // also here, so that the group exists before the watcher can act on it
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        // A Ctrl+C or SIGTERM to this process's group must not take the watcher before the session.
        for (const int stop : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
            ::signal(stop, SIG_IGN);
        }
        ::close(watch[1]);
        char byte = 0;
        while (::read(watch[0], &byte, 1) < 0 && errno == EINTR) { }
        ::kill(-child, SIGKILL);
        ::_exit(0);
    }
    ::close(watch[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(watch[1]); // what the session left running ends now
    ::waitpid(watcher, nullptr, 0);
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    QDir(QString::fromLocal8Bit(root)).removeRecursively();
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

DesktopEnv::DesktopEnv() = default;

DesktopEnv::~DesktopEnv()
{
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        QProcess *process = *it;
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(1000);
        }
        delete process;
    }
    for (const qint64 pid : std::as_const(m_daemonPids)) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
}

QProcess *DesktopEnv::startOwned(const QString &program, const QStringList &arguments)
{
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tervanis::testsupport::endWithThisProcess(*process);
    process->start(program, arguments);
    m_processes.append(process);
    if (!process->waitForStarted(5000)) {
        qWarning("could not start %s", qPrintable(program));
        return nullptr;
    }
    return process;
}

int DesktopEnv::run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output) {
        *output = QString::fromUtf8(process.readAllStandardOutput());
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool DesktopEnv::waitForBusName(const QString &busName, bool systemBus)
{
    return run(QStringLiteral("gdbus"),
               {QStringLiteral("wait"), systemBus ? QStringLiteral("--system") : QStringLiteral("--session"),
                   QStringLiteral("--timeout"), QStringLiteral("10"), busName})
        == 0;
}

QString DesktopEnv::gdbusCall(const QStringList &arguments, bool systemBus)
{
    QString output;
    const QStringList args
        = QStringList {QStringLiteral("call"), systemBus ? QStringLiteral("--system") : QStringLiteral("--session")}
        + arguments;
    if (run(QStringLiteral("gdbus"), args, &output) != 0) {
        return {};
    }
    return output;
}

QProcess *DesktopEnv::startDbusMock(const QStringList &arguments, const QString &busName, bool systemBus)
{
    QStringList args {QStringLiteral("-m"), QStringLiteral("dbusmock")};
    if (systemBus) {
        args << QStringLiteral("--system");
    }
    args << arguments;
    QProcess *process = startOwned(QString::fromLatin1(systemPython), args);
    if (process == nullptr || !waitForBusName(busName, systemBus)) {
        return nullptr;
    }
    return process;
}

bool DesktopEnv::startSystemBus()
{
    const QString config = qEnvironmentVariable("KIT_DESKTOP_BARE_BUS_CONFIG");
    const QString socket = sessionRoot() + QStringLiteral("/system-bus.sock");
    QProcess *process = startOwned(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--address=unix:path=") + socket,
            QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (process == nullptr || !process->waitForReadyRead(5000)) {
        return false;
    }
    const QByteArray address = process->readLine().trimmed();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    return !address.isEmpty();
}

bool DesktopEnv::startKeyring(const QString &password)
{
    QProcess unlock;
    unlock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    unlock.start(
        QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!unlock.waitForStarted(5000)) {
        return false;
    }
    unlock.write(password.toUtf8());
    unlock.closeWriteChannel();
    if (!unlock.waitForFinished(10000) || unlock.exitCode() != 0) {
        return false;
    }
    // --unlock returns before the daemon owns its name.
    if (!waitForBusName(QStringLiteral("org.freedesktop.secrets"))) {
        return false;
    }
    const QDBusReply<uint> pid
        = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    if (pid.isValid()) {
        // It normally ends with the bus, but not always; stop it ourselves.
        m_daemonPids.append(pid.value());
    }
    return true;
}

bool DesktopEnv::startKeyringWithoutLogin()
{
    // What a first login without a password leaves: the bus starts gnome-keyring on demand, no collection exists.
    const auto started
        = QDBusConnection::sessionBus().interface()->startService(QStringLiteral("org.freedesktop.secrets"));
    if (!started.isValid() || !waitForBusName(QStringLiteral("org.freedesktop.secrets"))) {
        return false;
    }
    const QDBusReply<uint> pid
        = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    if (pid.isValid()) {
        m_daemonPids.append(pid.value());
    }
    return true;
}

QProcess *DesktopEnv::startTrayer()
{
    return startOwned(QStringLiteral("trayer"),
        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
            QStringLiteral("--transparent"), QStringLiteral("false")});
}

} // namespace desktoptest
