#pragma once

#include <csignal>
#include <sys/types.h>

class QProcess;

namespace tervanis::testsupport {

// How a program a test starts ends with the test process, however that ends (a failed check's abort, SIGKILL at a
// time limit, a crash): the kernel sends it signal once the thread that started it is gone. A program that forks
// workers of its own (kamailio) needs SIGTERM, on which it takes them down, and its own process group, so that
// whoever stops it can end the whole group.
struct ChildLifetime
{
    int signal = SIGKILL;
    bool ownGroup = false;
};

// Call before process.start(), on the thread that lives as long as the program should (the main thread).
void endWithThisProcess(QProcess &process, ChildLifetime lifetime = {});

// The same for a child made with fork(): call in the child before exec, with getpid() of the parent taken before
// the fork.
void endWithParent(pid_t parent, ChildLifetime lifetime = {});

} // namespace tervanis::testsupport
