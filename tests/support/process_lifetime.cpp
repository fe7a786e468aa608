#include "support/process_lifetime.h"

#include <QProcess>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tervanis::testsupport {

void endWithParent(pid_t parent, ChildLifetime lifetime)
{
    if (lifetime.ownGroup) {
        ::setpgid(0, 0);
    }
    ::prctl(PR_SET_PDEATHSIG, lifetime.signal);
    // A parent that died between the fork and the line above sends nothing any more.
    if (::getppid() != parent) {
        ::_exit(127);
    }
}

void endWithThisProcess(QProcess &process, ChildLifetime lifetime)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, lifetime] {
        endWithParent(parent, lifetime);
        // The test's own sockets (the library's calls, its TLS connection to the PBX, probes) are not the peer's:
        // one it kept would hold their ports, and their connections open, after the test closed them.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3, end = int(::sysconf(_SC_OPEN_MAX)); fd < end; ++fd) {
                const int flags = ::fcntl(fd, F_GETFD);
                if (flags >= 0) {
                    ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
                }
            }
        }
    });
}

} // namespace tervanis::testsupport
