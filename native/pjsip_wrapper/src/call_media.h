#pragma once

#include "audio_io.h"

#include <re.h>

#include <deque>
#include <string>

namespace pjw {

void applyGain(Frame &frame, float gain);
// Adds other into frame, saturating.
void addInto(Frame &frame, const Frame &other);

// The audio leg of one call: SDP offer/answer, RTP with G.711 (PCMU/PCMA), a jitter buffer on receive and RFC 4733
// telephone events (SIP INFO when the peer offers none). Lives on the SIP thread.
class CallMedia
{
public:
    CallMedia();
    CallMedia(const CallMedia &) = delete;
    CallMedia &operator=(const CallMedia &) = delete;
    ~CallMedia();

    int open(const sa &localAddress);
    // Our offer carries SDES keys (over TLS signalling, which protects them) next to plain RTP: a peer that
    // answers with keys gets SRTP, one that does not still gets the call.
    bool offerSrtp();
    int encode(mbuf **desc, bool offer);
    // false when the offer holds no audio we can answer (malformed, unknown codecs, secure profile without keys we
    // can use, or a call on the secure profile offered without it). Offers during the call are answered as their
    // keys say: new keys re-key it, none (on plain RTP) turn SRTP off both ways.
    bool acceptOffer(mbuf *mb);
    // The answer to our offer: keys in it key SRTP (or re-key it); none declines ours and the call goes on in plain
    // RTP.
    bool acceptAnswer(mbuf *mb);
    bool hasRemote() const { return m_hasRemote; }
    void setLocalDirection(sdp_dir direction);

    bool start();
    void stop();
    bool running() const { return m_running; }

    // One frame of what the far end said (silence when nothing arrived in time).
    void receive(Frame &frame);
    // Audio packets taken in so far (the call clock waits for those still coming in after a stall).
    uint64_t packetsIn() const { return m_packetsIn; }
    // One frame to the far end; sendAudio false keeps the clock running without sending audio.
    void send(const Frame &frame, bool sendAudio);

    void setMuted(bool muted) { m_muted = muted; }
    bool muted() const { return m_muted; }
    bool queueDigits(const std::string &digits);
    bool needsInfoDtmf() const { return !m_infoDigits.empty() && m_digitGap == 0; }
    char takeInfoDigit();

    void onRtp(const rtp_header *header, mbuf *mb);
    bool secure() const { return m_srtpTx != nullptr; }
    // SRTP hooks on the RTP socket (SDES keys from the offer).
    bool protect(mbuf *mb);
    bool unprotect(mbuf *mb);

private:
    // Reads what waits in the call's socket now, as the loop would on its next turns.
    void readWaitingPackets();
    bool applyRemote();
    // SRTP with the far end's keys (from its offer, or its answer to ours); false when it carries no crypto line we
    // support.
    bool setupSrtp(bool answeringOffer);
    bool ensureLocalKey(uint8_t key[30]);
    void dropSrtp();
    static std::string offeredProfile(const mbuf *mb);
    bool sendTelephoneEvent();

    struct rtp_sock *m_rtp = nullptr;
    sdp_session *m_sdp = nullptr;
    sdp_media *m_media = nullptr;
    jbuf *m_jitter = nullptr;
    telev *m_telev = nullptr;
    mbuf *m_packet = nullptr;
    struct srtp *m_srtpTx = nullptr;
    struct srtp *m_srtpRx = nullptr;
    udp_helper *m_srtpHelper = nullptr;
    std::string m_remoteCrypto;
    std::string m_localKey; // base64 of our master key and salt
    bool m_offeredSrtp = false;
    bool m_srtpRequired = false; // the call runs on the secure profile (RTP/SAVP)
    bool m_localKeyUsed = false; // our key already keys an SRTP context

    int m_pt = -1;
    bool m_ulaw = true;
    int m_televPt = -1;
    sa m_remote {};
    bool m_canSend = false;
    bool m_canReceive = false;
    bool m_hasRemote = false;
    bool m_running = false;
    bool m_muted = false;

    uint32_t m_timestamp = 0;
    uint32_t m_eventTimestamp = 0;
    bool m_marker = true;
    uint64_t m_packetsIn = 0;
    uint32_t m_inJitter = 0; // packets in the jitter buffer
    uint16_t m_newestSeq = 0; // of the packets in the jitter buffer
    uint16_t m_lastPlayedSeq = 0; // of the last packet taken from it
    bool m_played = false; // a packet was taken since the stream started
    bool m_sounding = false; // the last frame heard was more than a pause
    std::deque<int16_t> m_partial; // decoded samples short of a whole frame
    // What the far end said, in frames, from the jitter buffer (which holds back one packet to put late ones in
    // order) to the call clock: after a burst of packets or a late clock it holds more than that, which it gives up.
    FrameQueue m_heard;

    std::deque<char> m_digits; // waiting for RFC 4733
    std::deque<char> m_infoDigits; // waiting for SIP INFO
    char m_currentDigit = 0;
    int m_digitTicks = 0;
    int m_digitGap = 0;
};

} // namespace pjw
