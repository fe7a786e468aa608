#pragma once

// A UDP path between two parties on the loopback that holds each packet for a random time: the jitter of a path
// across the internet, for media tests. Each party is told the other lives at the relay's port that faces it (its
// side), and the relay passes what comes in on one side out of the other, so each sees the other's packets come
// from the address it was told. Packets are held on a thread of the relay's own, whatever the test's loop does.

#include <QtGlobal>

#include <atomic>
#include <thread>

namespace tervanis::test {

class JitterRelay
{
public:
    JitterRelay() = default;
    JitterRelay(const JitterRelay &) = delete;
    JitterRelay &operator=(const JitterRelay &) = delete;
    ~JitterRelay();

    // False when its sockets could not be opened.
    bool start();
    // The port a party is told the other lives at: a's packets go there to reach b, and the reverse.
    quint16 portFacing(bool a) const { return a ? m_facingA.port : m_facingB.port; }
    // The parties, at ports of 127.0.0.1; what comes in before they are known is dropped.
    void setParties(quint16 a, quint16 b)
    {
        m_a = a;
        m_b = b;
    }
    // Each packet from now on is held a time drawn evenly from 0 to maxMs (0: passed on at once).
    void setJitterMs(int maxMs) { m_jitterMs = maxMs; }
    qint64 packetsPassed() const { return m_passed; }

private:
    struct Side
    {
        int socket = -1;
        quint16 port = 0;
    };
    void run();

    std::atomic<quint16> m_a {0};
    std::atomic<quint16> m_b {0};
    Side m_facingA; // receives from a, sends to a
    Side m_facingB;
    std::atomic<int> m_jitterMs {0};
    std::atomic<qint64> m_passed {0};
    std::atomic<bool> m_stop {false};
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace tervanis::test
