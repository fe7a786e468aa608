#include "support/network_threads.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace tervanis::testsupport {

namespace {

// Every test process: before the application object goes (its test object and the clients it held are gone by
// then), the network threads those clients left are given time to end, so their OpenSSL state is freed by the
// thread's own exit and not lost to OpenSSL's exit-time clean-up. A thread still alive after the bound (a client
// kept for the whole process) is left as it is.
void awaitNetworkThreadsAtExit()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (liveNetworkManagerThreads() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

} // namespace tervanis::testsupport

static void registerNetworkThreadWait()
{
    qAddPostRoutine(tervanis::testsupport::awaitNetworkThreadsAtExit);
}
Q_COREAPP_STARTUP_FUNCTION(registerNetworkThreadWait)
