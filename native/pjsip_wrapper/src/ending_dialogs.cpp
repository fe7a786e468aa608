/*
 * Both adding and looking up first drop what has expired, so the list needs no timer of its own.
 * The caller supplies the clock, and its times must not go backwards, or the expiry that stops at
 * the first unexpired entry would leave stale ones behind it.
 */
#include "ending_dialogs.h"

namespace pjw {

void EndingDialogs::add(
    const std::string &callId, const std::string &localTag, const std::string &remoteTag, uint64_t nowMs)
{
    expire(nowMs);
    if (!callId.empty()) {
        // Added at 1000, an entry matches up to 32999 and is gone at 33000.
        m_entries.push_back({callId, localTag, remoteTag, nowMs + kEndingMs});
    }
}

bool EndingDialogs::names(const ReplacesTarget &target, uint64_t nowMs)
{
    expire(nowMs);
    for (const Entry &entry : m_entries) {
        if (entry.callId != target.callId) {
            continue;
        }
        if ((entry.localTag == target.toTag && entry.remoteTag == target.fromTag)
            || (entry.localTag == target.fromTag && entry.remoteTag == target.toTag)) {
            return true;
        }
    }
    return false;
}

void EndingDialogs::expire(uint64_t nowMs)
{
    // Entries go in in time order: the oldest are at the front.
    while (!m_entries.empty() && m_entries.front().until <= nowMs) {
        m_entries.pop_front();
    }
}

} // namespace pjw
