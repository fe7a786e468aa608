#pragma once

// How long a call's jitter buffer must hold the far end's packets for the late ones still to play: the spread of
// their transit times (arrival less the send time their RTP timestamps tell) over the last seconds, but for the
// latest few, and a little more. A calm path keeps the floor; a path that delays packets unevenly raises it, and it comes back down once
// the window has slid past the jitter. Not thread-safe: the caller guards it.

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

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
    // The latest packets that may be given up: a sender that now and then sends a packet late (its own machine
    // busy) would otherwise keep the whole call a step later, for one packet in many.
    static constexpr double givenUp = 0.02;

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
        std::vector<double> transits;
        transits.reserve(m_seen.size());
        for (const Seen &seen : m_seen) {
            transits.push_back(seen.transitMs);
        }
        const auto latest = transits.begin() + qsizetype(double(transits.size() - 1) * (1.0 - givenUp));
        std::nth_element(transits.begin(), latest, transits.end());
        const double earliest = *std::min_element(transits.begin(), latest + 1);
        const int spread = int(std::ceil((*latest - earliest + marginMs) / 10.0)) * 10;
        return std::clamp(spread, floorMs, ceilingMs);
    }

    // The hold to raise to when the path needs more than the one running: with a frame to spare, so that a spread
    // that creeps up does not raise it again and again (each change costs a moment of sound at the loudspeaker).
    static int raised(int running, int needed)
    {
        return needed > running ? std::min(needed + frameMs, ceilingMs) : running;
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
