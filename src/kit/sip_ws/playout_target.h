#pragma once

// How long a call's jitter buffer must hold the far end's packets for the late ones still to play: the spread of
// their transit times (arrival less the send time their RTP timestamps tell) over the last seconds, and a little
// more. A calm path keeps the floor; a path that delays packets unevenly raises it at once, and it comes back down
// a window after the path calms. Not thread-safe: the caller guards it.

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <deque>

namespace kit::sip {

class PlayoutTarget
{
public:
    static constexpr int floorMs = 40; // two 20 ms frames: a loopback or a LAN
    static constexpr int ceilingMs = 500;
    static constexpr int frameMs = 20;
    static constexpr int marginMs = 10; // beyond the latest packet seen, so that one a little later still plays
    static constexpr qint64 windowUs = 3000000;
    // A transit that moves by more than this at once is a new timeline (the far end restarted its stream), not jitter.
    static constexpr double newTimelineMs = 2000;
    // A stream's first packets come in a bunch as its sender starts: they say nothing of the path.
    static constexpr qint64 openingUs = 1000000;

    void packet(qint64 arrivalUs, quint32 ssrc, quint32 rtpTimestamp, int clockRate)
    {
        if (clockRate <= 0) {
            return;
        }
        if (!m_started || ssrc != m_ssrc) {
            m_started = true;
            m_ssrc = ssrc;
            m_extended = 0;
            m_firstUs = arrivalUs;
            m_seen.clear();
        } else {
            m_extended += qint32(rtpTimestamp - m_lastTimestamp);
        }
        m_lastTimestamp = rtpTimestamp;
        const double transitMs = double(arrivalUs) / 1000.0 - double(m_extended) * 1000.0 / clockRate;
        if (!m_seen.empty() && std::abs(transitMs - m_seen.back().transitMs) > newTimelineMs) {
            m_seen.clear();
        }
        if (arrivalUs - m_firstUs < openingUs) {
            return;
        }
        m_seen.push_back({arrivalUs, transitMs});
        forget(arrivalUs);
    }

    // What the packets of the last window need held, from the floor to the ceiling, in steps of 10 ms.
    int neededMs(qint64 nowUs)
    {
        forget(nowUs);
        if (m_seen.size() < 2) {
            return floorMs;
        }
        const auto [low, high] = std::minmax_element(m_seen.cbegin(), m_seen.cend(),
            [](const Seen &a, const Seen &b) { return a.transitMs < b.transitMs; });
        const int spread = int(std::ceil((high->transitMs - low->transitMs + marginMs) / 10.0)) * 10;
        return std::clamp(spread, floorMs, ceilingMs);
    }

    // The hold to run at, given the one running: raised at once when the path needs more (with a frame to spare, so
    // that a spread that creeps up does not raise it again and again), lowered when it holds two frames more than
    // needed. Each change costs a moment of sound at the loudspeaker, so small ones are not made.
    static int next(int running, int needed)
    {
        if (needed > running) {
            return std::min(needed + frameMs, ceilingMs);
        }
        if (running - needed > 2 * frameMs) {
            return std::max(needed + (needed > floorMs ? frameMs : 0), floorMs);
        }
        return running;
    }

private:
    struct Seen
    {
        qint64 arrivalUs = 0;
        double transitMs = 0;
    };

    void forget(qint64 nowUs)
    {
        while (!m_seen.empty() && nowUs - m_seen.front().arrivalUs > windowUs) {
            m_seen.pop_front();
        }
    }

    std::deque<Seen> m_seen;
    bool m_started = false;
    quint32 m_ssrc = 0;
    quint32 m_lastTimestamp = 0;
    qint64 m_extended = 0;
    qint64 m_firstUs = 0;
};

} // namespace kit::sip
