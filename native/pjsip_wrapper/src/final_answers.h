#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace pjw {

// Final answers we gave to INVITEs that start a call, kept as their server transaction keeps them (RFC 3261
// 17.2.1): the same INVITE again (its Call-ID, branch and From tag) gets the same answer for the transaction's
// lifetime, whatever became of the calls since. The stack forgets a transaction once its ACK is in.
class FinalAnswers
{
public:
    static constexpr uint64_t kLifetimeMs = 32000; // 64 * T1

    struct Answer
    {
        uint16_t status = 0;
        std::string reason;
    };

    void remember(const std::string &callId, const std::string &branch, const std::string &fromTag, uint16_t status,
        const std::string &reason, uint64_t nowMs);
    // The answer given to that INVITE, or null.
    const Answer *find(
        const std::string &callId, const std::string &branch, const std::string &fromTag, uint64_t nowMs);

private:
    struct Entry
    {
        std::string callId;
        std::string branch;
        std::string fromTag;
        Answer answer;
        uint64_t until = 0;
    };
    void expire(uint64_t nowMs);
    std::deque<Entry> m_entries;
};

} // namespace pjw
