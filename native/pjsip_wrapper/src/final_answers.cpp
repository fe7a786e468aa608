/*
 * Matching needs Call-ID, branch and From tag all equal, and expired answers are dropped on each
 * call before anything else happens.
 */
#include "final_answers.h"

namespace pjw {

void FinalAnswers::remember(const std::string &callId, const std::string &branch, const std::string &fromTag,
    uint16_t status, const std::string &reason, uint64_t nowMs)
{
    expire(nowMs);
    // Without a Call-ID or branch, unrelated requests could match each other; an empty From tag is
    // still accepted.
    if (!callId.empty() && !branch.empty()) {
        m_entries.push_back({callId, branch, fromTag, {status, reason}, nowMs + kLifetimeMs});
    }
}

const FinalAnswers::Answer *FinalAnswers::find(
    const std::string &callId, const std::string &branch, const std::string &fromTag, uint64_t nowMs)
{
    expire(nowMs);
    for (const Entry &entry : m_entries) {
        if (entry.callId == callId && entry.branch == branch && entry.fromTag == fromTag) {
            // Points into the deque: later additions leave it valid, but expiry in a later call
            // may destroy it.
            return &entry.answer;
        }
    }
    return nullptr;
}

void FinalAnswers::expire(uint64_t nowMs)
{
    // Entries go in in time order: the oldest are at the front.
    while (!m_entries.empty() && m_entries.front().until <= nowMs) {
        m_entries.pop_front();
    }
}

} // namespace pjw
