/*
 * Relays UDP packets between two loopback ports and delays each by a random time. One thread does
 * all the work: it sends what is due, sleeps in poll() until the next packet is due or something
 * arrives, and queues what it reads. The ports and the jitter are atomics, so a test can change
 * them while the thread runs. The destructor stops the thread through a flag and a pipe before it
 * closes the descriptors.
 */
#include "support/jitter_relay.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <queue>
#include <vector>

namespace tervanis::test {

namespace {

using Clock = std::chrono::steady_clock;

// Both the port and the address go in network byte order. Port 0 asks bind() for a free port.
sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Carries the socket to leave by and the destination port chosen on arrival, so a later
// setParties() does not redirect packets already waiting.
struct Held
{
    Clock::time_point due;
    quint64 order = 0; // equal times leave in the order they came
    int socket = -1;
    quint16 to = 0;
    QByteArray bytes;

    // With std::greater the queue keeps the earliest due packet on top. A packet drawn a shorter
    // delay can overtake an earlier one, which is how reordering arises.
    bool operator>(const Held &other) const
    {
        return due != other.due ? due > other.due : order > other.order;
    }
};

} // namespace

JitterRelay::~JitterRelay()
{
    m_stop = true;
    // Wakes a poll() in progress so the thread sees the flag at once. The pipe is missing when
    // start() failed early.
    if (m_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Closed only after the join, as the thread uses them until then. Descriptors that were never
    // opened are still -1.
    for (const int fd : {m_facingA.socket, m_facingB.socket, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool JitterRelay::start()
{
    for (Side *side : {&m_facingA, &m_facingB}) {
        side->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (side->socket < 0 || ::bind(side->socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::getsockname(side->socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            // Whatever was opened so far is left for the destructor to close.
            return false;
        }
        side->port = ntohs(address.sin_port);
    }
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void JitterRelay::run()
{
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
    quint64 order = 0;
    char buffer[65536];
    while (!m_stop) {
        const auto now = Clock::now();
        while (!held.empty() && held.top().due <= now) {
            const Held &packet = held.top();
            const sockaddr_in to = loopback(packet.to);
            ::sendto(packet.socket, packet.bytes.constData(), size_t(packet.bytes.size()), 0,
                reinterpret_cast<const sockaddr *>(&to), sizeof to);
            ++m_passed;
            held.pop();
        }
        int timeoutMs = 100;
        if (!held.empty()) {
            // Rounded up so that a wait of 0.3 ms becomes 1 ms instead of a busy loop at 0. The
            // lower clamp matters too: a packet already overdue gives a negative wait, which
            // poll() would take as no time limit.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(held.top().due - Clock::now());
            timeoutMs = int(std::clamp<qint64>(wait.count(), 0, 100));
        }
        pollfd fds[] = {{m_facingA.socket, POLLIN, 0}, {m_facingB.socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 3, timeoutMs) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) {
                continue;
            }
            // What a sends to the side facing it leaves by the side facing b, to b; and the reverse.
            const bool fromA = i == 0;
            // Reads until the non-blocking socket has nothing left. An empty datagram has length 0
            // and is passed on like others.
            for (;;) {
                const ssize_t length = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (length < 0) {
                    break;
                }
                const quint16 to = fromA ? m_b : m_a;
                if (to == 0) {
                    continue;
                }
                const int jitter = m_jitterMs;
                // The upper bound is exclusive, hence the added one: a jitter of 20 draws from 0
                // to 20000 microseconds.
                const auto delay = std::chrono::microseconds(
                    jitter > 0 ? QRandomGenerator::global()->bounded(jitter * 1000 + 1) : 0);
                held.push({Clock::now() + delay, order++, fromA ? m_facingB.socket : m_facingA.socket, to,
                    QByteArray(buffer, length)});
            }
        }
    }
}

} // namespace tervanis::test
