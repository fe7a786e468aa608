#include "support/process_lifetime.h"

#include <QProcess>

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
    process.setChildProcessModifier([parent, lifetime] { endWithParent(parent, lifetime); });
}

} // namespace tervanis::testsupport
