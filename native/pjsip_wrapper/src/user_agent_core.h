#pragma once

// The SIP thread's state, shared by the sources of the user agent: the core, its calls, and the events they post.

#include "audio_io.h"
#include "call_media.h"
#include "ending_dialogs.h"
#include "final_answers.h"
#include "sip_text.h"
#include "user_agent.h"

#include <re.h>

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pjw {

enum EventType {
    EventRegistration = 1,
    EventCallState = 2,
    EventIncoming = 3,
    EventMedia = 4,
    EventRefused = 5,
    EventTransfer = 6,
    EventReplacing = 7,
    EventHeld = 8 // a line the library put on hold by itself (code 1)
};
enum TransferCode { TransferUnderWay = 1, TransferDone = 2, TransferFailed = 3, TransferUnreported = 4 };
enum RegCode { RegRegistering = 1, RegRegistered = 2, RegFailed = 3 };
enum CallCode {
    StateCalling = 1,
    StateIncoming = 2,
    StateEarly = 3,
    StateConnecting = 4,
    StateConfirmed = 5,
    StateDisconnected = 6
};

inline std::string plText(const pl &value)
{
    return std::string(value.p ? value.p : "", value.p ? value.l : 0);
}

struct ResolverChannel;
struct Resolved;

// A hold or resume waiting for the peer's answer to its re-INVITE, or a transfer waiting for the far end to take
// or refuse its REFER.
struct HoldRequest
{
    bool on = false;
    std::promise<int32_t> outcome;
    bool settled = false;
    void settle(int32_t rc)
    {
        if (!settled) {
            settled = true;
            outcome.set_value(rc);
        }
    }
};

struct Call;

// Everything that lives on the SIP thread.
struct UserAgentCore
{
    UserAgent *owner = nullptr;
    std::string caFile;
    std::string sourceSpec;
    std::string sinkSpec;
    bool sipTrace = false;

    dnsc *dns = nullptr;
    sip *stack = nullptr;
    tls *tlsContext = nullptr;
    sipsess_sock *sessionSocket = nullptr;
    sipevent_sock *eventSocket = nullptr;
    sip_lsnr *referReports = nullptr; // NOTIFYs reporting on our REFERs
    sip_lsnr *replacesOutsideInvite = nullptr;
    mqueue *jobs = nullptr;
    bool transportAdded = false;
    std::shared_ptr<ResolverChannel> resolver;
    uint64_t resolveGeneration = 0;
    int netlinkFd = -1;
    tmr networkTimer {};
    tmr networkSettle {};

    // account
    std::string user;
    std::string password;
    std::string domain;
    std::string aor;
    std::string outboundProxy;
    sa registrar {};
    sa localAddress {};
    sipreg *registration = nullptr;
    int regState = 0;
    sip_keepalive *keepalive = nullptr; // watches the registrar connection
    tmr retryTimer {};
    uint32_t retryDelay = 0;
    bool wantRegistered = false;
    HostPort target;

    std::map<int, std::unique_ptr<Call>> calls;
    EndingDialogs ending; // dialogs of calls we ended, while their BYE or CANCEL is out
    FinalAnswers answers; // what INVITEs starting a call were told, while their transaction lives
    std::vector<std::unique_ptr<Call>> finished; // closed calls, freed on the next turn of the loop
    int nextCallId = 0;
    tmr reapTimer {};

    // audio
    tmr tickTimer {};
    uint64_t nextTick = 0;
    uint64_t packetsSeen = 0; // audio packets of every call, at the last turn of the clock
    int captureTicks = 0; // turns of the clock since it last moved to follow the microphone
    int captureWaited = INT_MAX; // the least a microphone frame waited for the clock, meanwhile (ms)
    bool captureLate = false; // the clock found no new microphone frame, meanwhile
    bool ticking = false;
    std::unique_ptr<AudioSource> source;
    std::unique_ptr<AudioSink> sink;
    std::string captureDevice;
    std::string playbackDevice;
    float micGain = 1.0f;
    float speakerGain = 1.0f;

    tmr stopTimer {};
    bool stopping = false;

    int32_t setup();
    void teardownSessions();
    void release();

    int32_t registerAccount(const std::string &u, const std::string &p, const std::string &d);
    int32_t startRegistration(bool announce = true);
    void onRegistrarResolved(const Resolved &resolved);
    int32_t sendRegister(const sa &address);
    bool bindTransport(const sa &local);
    void registrationFailed(bool retry);
    void watchNetwork();
    void checkNetwork();
    void onInviteRefused(const std::string &callId, int status);
    int32_t placeCall(const std::string &target);
    Call *find(int id);
    void endCall(Call *call, bool notify);
    void scheduleReap();
    void ensureTicking();
    void onTick();
    void mixFrame();
    void followCapture(int captured);
    std::string targetUri(const std::string &target) const;
    void setRegState(int code);
};

struct Call
{
    UserAgentCore *core = nullptr;
    int id = 0;
    bool incoming = false;
    bool answered = false; // an incoming call we sent our 200 for (it is established once the ACK is in)
    bool established = false;
    bool ended = false;
    bool held = false;
    bool conference = false;
    std::string remoteText;
    std::string remoteUri;
    std::string callId;
    std::string localTag;
    std::string remoteTag;
    std::string inviteBranch; // of the INVITE that started an incoming call
    uint64_t offerSentAt = 0; // our re-INVITE awaiting its answer (0 = none)
    int queuedDirection = -1; // direction to offer once that answer is in
    std::shared_ptr<HoldRequest> holdRequest; // hold/resume whose re-INVITE is out
    bool holdAbandoned = false; // its caller stopped waiting: an acceptance arriving now is undone
    tmr queuedOffer {}; // offers the queued direction once the answer's ACK is out

    // A transfer of this call: from the REFER going out until the far end's final report (or the end of its
    // subscription). The subscription is kept by hand: it is never refreshed, and never ended by us with a
    // SUBSCRIBE, which the far end may take as a reason to drop the call.
    bool transferActive = false;
    bool transferAccepted = false; // the far end took the REFER: the call is being transferred
    int transferPartner = -1; // consultation call of an attended transfer, ended with this one on success
    std::string referHeaders;
    struct sip_request *referRequest = nullptr;
    uint32_t referCSeq = 0; // CSeq of the attempt's first REFER (one challenged goes again with a higher one)
    sip_auth *referAuth = nullptr;
    std::shared_ptr<HoldRequest> transferRequest; // the host waiting for the REFER's answer
    tmr referExpiry {};

    sipsess *session = nullptr;
    CallMedia media;

    ~Call()
    {
        if (holdRequest) {
            holdRequest->settle(-4);
        }
        if (transferRequest) {
            transferRequest->settle(-4);
        }
        tmr_cancel(&referExpiry);
        tmr_cancel(&queuedOffer);
        referRequest = static_cast<struct sip_request *>(mem_deref(referRequest));
        referAuth = static_cast<sip_auth *>(mem_deref(referAuth));
        session = static_cast<sipsess *>(mem_deref(session));
    }
};

// Refuses an INVITE that starts a call, and answers it so again should it come back.
void refuseInvite(UserAgentCore *core, const sip_msg *msg, uint16_t status, const char *reason);
// Refuses an incoming call still ringing.
void rejectRinging(Call *call, uint16_t status, const char *reason);

// Kept with the call handlers; a line taken over holds other lines and ends the transfer of the one it replaces.
int renegotiate(Call *call, sdp_dir direction);
void finishTransfer(Call *call, int code);
void dropTransfer(Call *call, int32_t rc);

} // namespace pjw
