/*
 * Records inhibit and release calls in a counter block that the test can share. Availability
 * decides whether an inhibit succeeds, but refused attempts are counted too.
 */
#pragma once

#include "kit/desktop/sleep_inhibitor.h"

namespace kit {

// Test double: counts what reached the system and can play a system without any keep-awake service.
class FakeSleepInhibitBackend : public SleepInhibitBackend
{
public:
    struct Counters
    {
        int inhibits = 0;
        int releases = 0;
        bool held = false;
    };

    // Shared ownership lets a test read the counters even after the backend has been destroyed.
    explicit FakeSleepInhibitBackend(std::shared_ptr<Counters> counters = std::make_shared<Counters>())
        : m_counters(std::move(counters))
    { }

    QCoro::Task<bool> inhibit() override
    {
        ++m_counters->inhibits;
        // A refused attempt also clears held.
        m_counters->held = m_available;
        co_return m_available;
    }
    QCoro::Task<> release() override
    {
        ++m_counters->releases;
        m_counters->held = false;
        co_return;
    }

    void setAvailable(bool available) { m_available = available; }
    const std::shared_ptr<Counters> &counters() const { return m_counters; }

private:
    std::shared_ptr<Counters> m_counters;
    bool m_available = true;
};

} // namespace kit
