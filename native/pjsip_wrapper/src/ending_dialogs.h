#pragma once

#include "sip_text.h"

#include <cstdint>
#include <deque>
#include <string>

namespace pjw {

// Dialogs of ours that we ended lately (our BYE or CANCEL is out). A Replaces naming one of them asks for a call that
// is going away: it is declined (603, RFC 3891) rather than said not to exist.
class EndingDialogs
{
public:
    // How long a dialog counts as being ended: the life of the BYE's transaction (64 * T1).
    static constexpr uint64_t kEndingMs = 32000;

    void add(const std::string &callId, const std::string &localTag, const std::string &remoteTag, uint64_t nowMs);
    // Whether the Replaces names one of them, its tags either way round (as dialogs are matched).
    bool names(const ReplacesTarget &target, uint64_t nowMs);

private:
    struct Entry
    {
        std::string callId;
        std::string localTag;
        std::string remoteTag;
        uint64_t until = 0;
    };
    void expire(uint64_t nowMs);
    std::deque<Entry> m_entries;
};

} // namespace pjw
