#include "call_media.h"

#include <rem.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pjw {

namespace {

constexpr int kDigitFrames = 5; // 100 ms per tone
constexpr int kGapFrames = 4; // 80 ms between tones
constexpr size_t kPacketHeadroom = RTP_HEADER_SIZE;
// What one read of the socket takes at most (three seconds of packets), and the largest packet it reads.
constexpr int kMostWaitingPackets = 150;
constexpr size_t kLargestPacket = 2048;
// The jitter buffer is emptied on every frame of the call clock but for the packet it holds back; it only fills up
// when packets come in faster than the clock reads them (a burst from the network or from a far end that stalled,
// or our thread late): it takes three seconds of them, as the queue after it does.
constexpr uint32_t kJitterMaxPackets = 150;
// The packet the jitter buffer holds back is played as soon as its successor is late, so the queue after it needs no
// margin of its own: more than that is delay, given back (a burst at once once the packets come at their pace again).
constexpr size_t kHeardTarget = 0;
constexpr int kHeardWindow = kSampleRate / kFrameSamples;
constexpr size_t kHeardCap = 3 * kSampleRate / kFrameSamples;
constexpr int kSoundingLevel = 64; // mean absolute sample of a frame that is more than a pause

void onRtpPacket(const sa *, const rtp_header *header, mbuf *mb, void *arg)
{
    static_cast<CallMedia *>(arg)->onRtp(header, mb);
}

bool onSrtpSend(int *err, sa *, mbuf *mb, void *arg)
{
    if (!static_cast<CallMedia *>(arg)->protect(mb)) {
        *err = EPROTO;
        return true;
    }
    return false;
}

bool onSrtpReceive(sa *, mbuf *mb, void *arg)
{
    // A packet that does not authenticate is dropped here.
    return !static_cast<CallMedia *>(arg)->unprotect(mb);
}

struct CryptoChoice
{
    std::string tag;
    std::string suite;
    std::string key;
    std::string line;
};

bool pickCrypto(const char *, const char *value, void *arg)
{
    auto *choice = static_cast<CryptoChoice *>(arg);
    // "<tag> <suite> inline:<base64 key and salt>[|lifetime][|mki] [session params]"
    const std::string line = value ? value : "";
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    const std::string suite = line.substr(first + 1, second - first - 1);
    if (suite != "AES_CM_128_HMAC_SHA1_80" && suite != "AES_CM_128_HMAC_SHA1_32") {
        return false;
    }
    std::string params = line.substr(second + 1);
    if (params.rfind("inline:", 0) != 0) {
        return false;
    }
    params = params.substr(7);
    const size_t end = params.find_first_of("| ");
    choice->tag = line.substr(0, first);
    choice->suite = suite;
    choice->key = params.substr(0, end);
    choice->line = line;
    return true;
}

} // namespace

void applyGain(Frame &frame, float gain)
{
    if (std::isnan(gain) || gain == 1.0f) {
        return;
    }
    for (auto &sample : frame) {
        sample = int16_t(std::clamp(float(sample) * gain, -32768.0f, 32767.0f));
    }
}

void addInto(Frame &frame, const Frame &other)
{
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = int16_t(std::clamp(int(frame[i]) + int(other[i]), -32768, 32767));
    }
}

CallMedia::CallMedia() : m_heard(kHeardTarget, kHeardWindow, kHeardCap)
{
    m_heard.setStallReserve(false);
}

CallMedia::~CallMedia()
{
    stop();
    m_srtpHelper = static_cast<udp_helper *>(mem_deref(m_srtpHelper));
    m_srtpTx = static_cast<struct srtp *>(mem_deref(m_srtpTx));
    m_srtpRx = static_cast<struct srtp *>(mem_deref(m_srtpRx));
    m_rtp = static_cast<struct rtp_sock *>(mem_deref(m_rtp));
    m_media = nullptr;
    m_sdp = static_cast<sdp_session *>(mem_deref(m_sdp));
    m_jitter = static_cast<jbuf *>(mem_deref(m_jitter));
    m_telev = static_cast<telev *>(mem_deref(m_telev));
    m_packet = static_cast<mbuf *>(mem_deref(m_packet));
}

int CallMedia::open(const sa &localAddress)
{
    int err = rtp_listen(&m_rtp, IPPROTO_UDP, &localAddress, 16384, 32767, false, onRtpPacket, nullptr, this);
    err = err ? err : sdp_session_alloc(&m_sdp, &localAddress);
    err = err ? err : sdp_media_add(&m_media, m_sdp, "audio", sa_port(rtp_local(m_rtp)), "RTP/AVP");
    if (err) {
        return err;
    }
    // We offer plain RTP and answer SDES-keyed SRTP when that is what the caller offers.
    err = sdp_media_set_alt_protos(m_media, 2, "RTP/AVP", "RTP/SAVP");
    err |= sdp_format_add(nullptr, m_media, false, "0", "PCMU", 8000, 1, nullptr, nullptr, nullptr, false, nullptr);
    err |= sdp_format_add(nullptr, m_media, false, "8", "PCMA", 8000, 1, nullptr, nullptr, nullptr, false, nullptr);
    err |= sdp_format_add(
        nullptr, m_media, false, "101", "telephone-event", 8000, 1, nullptr, nullptr, nullptr, false, "0-15");
    err |= sdp_media_set_lattr(m_media, true, "ptime", "20");
    err |= jbuf_alloc(&m_jitter, 0, kJitterMaxPackets);
    err |= telev_alloc(&m_telev, 20);
    m_packet = mbuf_alloc(kPacketHeadroom + 512);
    return err ? err : (m_packet ? 0 : ENOMEM);
}

int CallMedia::encode(mbuf **desc, bool offer)
{
    return sdp_encode(desc, m_sdp, offer);
}

bool CallMedia::acceptOffer(mbuf *mb)
{
    // A call set up on the secure profile keeps it: an offer that leaves it is refused before it changes anything.
    if (m_srtpRequired && offeredProfile(mb) != "RTP/SAVP") {
        return false;
    }
    if (sdp_decode(m_sdp, mb, true) != 0) {
        return false;
    }
    m_hasRemote = true;
    const char *proto = sdp_media_proto(m_media);
    const bool secureProfile = proto && !std::strcmp(proto, "RTP/SAVP");
    if (secureProfile) {
        // Keys we can use are needed; new ones re-key the call.
        if (!setupSrtp(true)) {
            return false;
        }
        m_srtpRequired = true;
    } else if (!sdp_media_rattr(m_media, "crypto") || !setupSrtp(true)) {
        // Keys offered next to plain RTP are taken when we can (new ones re-key the call); an offer without keys
        // we can use means plain RTP from now on, both ways, and our answer says so.
        dropSrtp();
    }
    return applyRemote();
}

void CallMedia::dropSrtp()
{
    m_srtpTx = static_cast<struct srtp *>(mem_deref(m_srtpTx));
    m_srtpRx = static_cast<struct srtp *>(mem_deref(m_srtpRx));
    m_remoteCrypto.clear();
    m_offeredSrtp = false;
    sdp_media_del_lattr(m_media, "crypto");
}

std::string CallMedia::offeredProfile(const mbuf *mb)
{
    // The transport of the first audio line: "m=audio <port> <proto> <formats>".
    const std::string text(reinterpret_cast<const char *>(mbuf_buf(mb)), mbuf_get_left(mb));
    const size_t line = text.find("m=audio ");
    if (line == std::string::npos) {
        return {};
    }
    const size_t port = line + 8;
    const size_t proto = text.find(' ', port);
    const size_t end = proto == std::string::npos ? proto : text.find_first_of(" \r\n", proto + 1);
    return proto == std::string::npos ? std::string() : text.substr(proto + 1, end - proto - 1);
}

bool CallMedia::setupSrtp(bool answeringOffer)
{
    CryptoChoice choice;
    if (!sdp_media_rattr_apply(m_media, "crypto", pickCrypto, &choice)) {
        return false;
    }
    if (choice.line == m_remoteCrypto && m_srtpRx) {
        return true; // a re-offer with the same keys
    }
    uint8_t remoteKey[64];
    size_t remoteLength = sizeof remoteKey;
    if (base64_decode(choice.key.c_str(), choice.key.size(), remoteKey, &remoteLength) != 0 || remoteLength != 30) {
        return false;
    }
    const srtp_suite suite
        = choice.suite == "AES_CM_128_HMAC_SHA1_80" ? SRTP_AES_CM_128_HMAC_SHA1_80 : SRTP_AES_CM_128_HMAC_SHA1_32;
    if (answeringOffer && m_localKeyUsed) {
        // New keys from the far end: ours are new as well, so no key stream is used twice by a fresh context.
        m_localKey.clear();
    }
    uint8_t localKey[30];
    if (!ensureLocalKey(localKey)) {
        return false;
    }
    struct srtp *tx = nullptr;
    struct srtp *rx = nullptr;
    if (srtp_alloc(&tx, suite, localKey, sizeof localKey, 0) != 0
        || srtp_alloc(&rx, suite, remoteKey, remoteLength, 0) != 0) {
        mem_deref(tx);
        mem_deref(rx);
        return false;
    }
    mem_deref(m_srtpTx);
    mem_deref(m_srtpRx);
    m_srtpTx = tx;
    m_srtpRx = rx;
    m_localKeyUsed = true;
    m_remoteCrypto = choice.line;
    sdp_media_set_lattr(
        m_media, true, "crypto", "%s %s inline:%s", choice.tag.c_str(), choice.suite.c_str(), m_localKey.c_str());
    if (!m_srtpHelper) {
        udp_register_helper(
            &m_srtpHelper, static_cast<udp_sock *>(rtp_sock(m_rtp)), 20, onSrtpSend, onSrtpReceive, this);
    }
    return m_srtpHelper != nullptr;
}

bool CallMedia::ensureLocalKey(uint8_t key[30])
{
    if (m_localKey.empty()) {
        rand_bytes(key, 30);
        char encoded[64];
        size_t encodedLength = sizeof encoded;
        if (base64_encode(key, 30, encoded, &encodedLength) != 0) {
            return false;
        }
        m_localKey.assign(encoded, encodedLength);
        return true;
    }
    size_t length = 30;
    return base64_decode(m_localKey.c_str(), m_localKey.size(), key, &length) == 0 && length == 30;
}

bool CallMedia::offerSrtp()
{
    uint8_t key[30];
    if (!ensureLocalKey(key)) {
        return false;
    }
    m_offeredSrtp = true;
    return sdp_media_set_lattr(m_media, true, "crypto", "1 AES_CM_128_HMAC_SHA1_80 inline:%s", m_localKey.c_str()) == 0;
}

bool CallMedia::protect(mbuf *mb)
{
    if (!m_srtpTx) {
        return true;
    }
    const size_t start = mb->pos;
    const bool ok = srtp_encrypt(m_srtpTx, mb) == 0;
    mb->pos = start;
    return ok;
}

bool CallMedia::unprotect(mbuf *mb)
{
    if (!m_srtpRx) {
        return true;
    }
    const size_t start = mb->pos;
    const bool ok = srtp_decrypt(m_srtpRx, mb) == 0;
    mb->pos = start;
    return ok;
}

bool CallMedia::acceptAnswer(mbuf *mb)
{
    if (sdp_decode(m_sdp, mb, false) != 0) {
        return false;
    }
    m_hasRemote = true;
    // Our offer carried keys (the first one of our call, or any once the call runs on SRTP). An answer without keys
    // we can use declines them: plain RTP both ways from now on, and later offers no longer carry them. (A call on
    // the secure profile has no plain RTP to go to: it keeps its keys.)
    const bool offeredKeys = m_offeredSrtp || m_srtpTx;
    if (offeredKeys && !m_srtpRequired && !(sdp_media_rattr(m_media, "crypto") && setupSrtp(false))) {
        dropSrtp();
    }
    return applyRemote();
}

void CallMedia::setLocalDirection(sdp_dir direction)
{
    sdp_media_set_ldir(m_media, direction);
}

bool CallMedia::applyRemote()
{
    m_pt = -1;
    for (le *element = list_head(sdp_media_format_lst(m_media, false)); element; element = element->next) {
        const auto *format = static_cast<const sdp_format *>(element->data);
        if (!format->sup || !format->name) {
            continue;
        }
        if (!str_casecmp(format->name, "PCMU") || !str_casecmp(format->name, "PCMA")) {
            m_pt = format->pt;
            m_ulaw = !str_casecmp(format->name, "PCMU");
            break;
        }
    }
    const sdp_format *events = sdp_media_rformat(m_media, "telephone-event");
    m_televPt = events ? events->pt : -1;
    m_remote = *sdp_media_raddr(m_media);
    const sdp_dir direction = sdp_media_dir(m_media);
    m_canSend = (direction & SDP_SENDONLY) != 0;
    m_canReceive = (direction & SDP_RECVONLY) != 0;
    return m_pt >= 0 && sa_port(&m_remote) != 0;
}

bool CallMedia::start()
{
    if (!m_hasRemote || !applyRemote()) {
        return false;
    }
    m_running = true;
    return true;
}

void CallMedia::stop()
{
    m_running = false;
    m_partial.clear();
    m_heard.clear();
    if (m_jitter) {
        jbuf_flush(m_jitter);
        m_inJitter = 0;
        m_played = false;
        m_sounding = false;
    }
}

void CallMedia::onRtp(const rtp_header *header, mbuf *mb)
{
    if (!m_running || !header || int(header->pt) != m_pt) {
        return;
    }
    if (jbuf_put(m_jitter, header, mb) == 0) {
        ++m_packetsIn;
        if (m_inJitter == 0 || int16_t(header->seq - m_newestSeq) > 0) {
            m_newestSeq = header->seq;
        }
        ++m_inJitter;
    }
}

void CallMedia::readWaitingPackets()
{
    // The clock may run before the loop has read the socket: on the first turn after the process was stopped for a
    // while, the timer comes first. What came in meanwhile is taken now, so it is played rather than silence (and then
    // delay). The packets go the way the loop would take them: SRTP first, then the RTP header.
    auto *sock = static_cast<udp_sock *>(rtp_sock(m_rtp));
    const int fd = sock ? udp_sock_fd(sock, sa_af(rtp_local(m_rtp))) : -1;
    for (int read = 0; fd >= 0 && read < kMostWaitingPackets; ++read) {
        mbuf *mb = mbuf_alloc(kLargestPacket);
        if (!mb) {
            return;
        }
        const ssize_t got = ::recv(fd, mb->buf, mb->size, MSG_DONTWAIT);
        if (got <= 0) {
            mem_deref(mb);
            return;
        }
        mb->pos = 0;
        mb->end = size_t(got);
        rtp_header header;
        if (unprotect(mb) && rtp_decode(m_rtp, mb, &header) == 0) {
            onRtp(&header, mb);
        }
        mem_deref(mb);
    }
}

void CallMedia::receive(Frame &frame)
{
    if (m_running) {
        readWaitingPackets();
    }
    // Everything in the jitter buffer but the newest packet, which waits for one that comes out of order. When nothing
    // else is there to play, its successor is late: in the middle of a sound it is played now rather than a gap of
    // silence; in a pause the pause is a frame longer, and the buffer keeps its packet in hand. A packet held back
    // after a missing one waits as well: the missing one may still come, and it is played after a gap of a frame
    // rather than dropped for coming after its successor.
    const bool heldIsNext = !m_played || uint16_t(m_newestSeq - m_lastPlayedSeq) == 1;
    while (m_inJitter > 1 || (m_inJitter == 1 && m_heard.size() == 0 && m_sounding && heldIsNext)) {
        rtp_header header;
        void *mem = nullptr;
        const int err = jbuf_get(m_jitter, &header, &mem);
        auto *mb = static_cast<mbuf *>(mem);
        if ((err != 0 && err != EAGAIN) || !mb) {
            m_inJitter = 0; // what it counted was dropped (a full buffer gives up its oldest packet)
            break;
        }
        --m_inJitter;
        m_lastPlayedSeq = header.seq;
        m_played = true;
        const uint8_t *payload = mbuf_buf(mb);
        const size_t length = mbuf_get_left(mb);
        for (size_t i = 0; i < length; ++i) {
            m_partial.push_back(m_ulaw ? g711_ulaw2pcm(payload[i]) : g711_alaw2pcm(payload[i]));
        }
        mem_deref(mem);
        while (m_partial.size() >= frame.size()) {
            Frame whole;
            std::copy_n(m_partial.begin(), whole.size(), whole.begin());
            m_partial.erase(m_partial.begin(), m_partial.begin() + long(whole.size()));
            m_heard.push(whole);
        }
    }
    const bool got = m_heard.pop(frame);
    long long level = 0;
    for (const int16_t sample : frame) {
        level += std::abs(int(sample));
    }
    m_sounding = got && level > kSoundingLevel * long(frame.size());
    if (!m_canReceive) {
        frame.fill(0);
    }
}

bool CallMedia::queueDigits(const std::string &digits)
{
    bool any = false;
    for (const char c : digits) {
        const char digit = char(std::toupper(static_cast<unsigned char>(c)));
        if (!std::strchr("0123456789*#ABCD", digit) || digit == 0) {
            continue;
        }
        (m_televPt >= 0 ? m_digits : m_infoDigits).push_back(digit);
        any = true;
    }
    return any;
}

char CallMedia::takeInfoDigit()
{
    const char digit = m_infoDigits.front();
    m_infoDigits.pop_front();
    m_digitGap = kDigitFrames + kGapFrames;
    return digit;
}

bool CallMedia::sendTelephoneEvent()
{
    if (m_currentDigit) {
        if (++m_digitTicks == kDigitFrames) {
            telev_send(m_telev, telev_digit2code(m_currentDigit), true);
            m_currentDigit = 0;
            m_digitGap = kGapFrames;
        }
    } else if (m_digitGap == 0 && !m_digits.empty()) {
        m_currentDigit = m_digits.front();
        m_digits.pop_front();
        m_digitTicks = 0;
        telev_send(m_telev, telev_digit2code(m_currentDigit), false);
    }
    m_packet->pos = kPacketHeadroom;
    m_packet->end = kPacketHeadroom;
    bool marker = false;
    if (telev_poll(m_telev, &marker, m_packet) != 0 || m_packet->end <= kPacketHeadroom) {
        return false;
    }
    if (marker) {
        m_eventTimestamp = m_timestamp;
    }
    m_packet->pos = kPacketHeadroom;
    (void)rtp_send(m_rtp, &m_remote, false, marker, uint8_t(m_televPt), m_eventTimestamp, m_packet);
    return true;
}

void CallMedia::send(const Frame &frame, bool sendAudio)
{
    if (m_digitGap > 0) {
        --m_digitGap;
    }
    const bool canSend = m_running && m_canSend && sa_isset(&m_remote, SA_ALL);
    bool sentEvent = false;
    if (canSend && m_televPt >= 0) {
        sentEvent = sendTelephoneEvent();
    }
    if (canSend && sendAudio && !sentEvent) {
        m_packet->pos = kPacketHeadroom;
        m_packet->end = kPacketHeadroom;
        for (const int16_t sample : frame) {
            (void)mbuf_write_u8(m_packet, m_ulaw ? g711_pcm2ulaw(sample) : g711_pcm2alaw(sample));
        }
        m_packet->pos = kPacketHeadroom;
        (void)rtp_send(m_rtp, &m_remote, false, m_marker, uint8_t(m_pt), m_timestamp, m_packet);
        m_marker = false;
    }
    m_timestamp += uint32_t(frame.size());
}

} // namespace pjw
