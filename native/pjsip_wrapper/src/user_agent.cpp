#include "user_agent.h"

#include "call_takeover.h"
#include "descriptor_limit.h"
#include "user_agent_core.h"

#include <re.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <vector>

namespace pjw {

namespace {

constexpr uint32_t kRegisterExpires = 300;
constexpr int kJobTimeoutMs = 5000;
constexpr uint32_t kFirstRetryMs = 2000;
constexpr uint32_t kLastRetryMs = 60000;
constexpr uint64_t kNetworkCheckMs = 10000; // fallback when address changes are not announced
constexpr uint64_t kNetworkSettleMs = 300;
constexpr int kHoldAnswerMs = 4000; // how long pjw_hold waits for the peer to take the re-INVITE
constexpr uint64_t kFrameMs = 20; // the call audio clock
constexpr uint64_t kCatchUpMs = 1000; // the longest stall of the clock whose frames are still played
constexpr int kCaptureLeadMs = 4; // how long after a microphone frame comes in the clock reads it
constexpr int kCaptureWindowTicks = 50;
// How long pjw_blind_transfer / pjw_attended_transfer wait for the far end to take or refuse the REFER. The REFER's
// transaction times out by itself well before (32 s); this only guards the caller against a stack that stopped.
constexpr int kReferAnswerMs = 64000;
// Until the first report of an accepted REFER, the subscription lasts what the 202's Expires says, else this long
// (the wait for a first NOTIFY after a subscription's 2xx).
constexpr uint64_t kFirstReportMs = 32000;
// The longest report subscription we keep waiting on, whatever the far end writes (about 23 days).
constexpr uint64_t kLongestSubscriptionSeconds = 2000000;
enum JobKind { JobRun = 0, JobResolved = 1 };
// Our INVITEs and answers say what a dialog of ours takes, and that another call may replace it (RFC 3891).
constexpr const char *kDialogHeaders
    = "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, INFO, REFER, NOTIFY\r\nSupported: replaces\r\n";

std::string envOr(const char *name, const char *fallback = "")
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

// Source address the kernel would use towards dst (no packet is sent).
bool sourceAddressFor(const sa &dst, sa *out)
{
    const int fd = socket(sa_af(&dst), SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    bool ok = false;
    sa probe = dst;
    if (sa_port(&probe) == 0) {
        sa_set_port(&probe, 9);
    }
    if (connect(fd, &probe.u.sa, probe.len) == 0) {
        sa_init(out, sa_af(&dst));
        socklen_t len = sizeof(out->u);
        if (getsockname(fd, &out->u.sa, &len) == 0) {
            out->len = len;
            sa_set_port(out, 0);
            ok = true;
        }
    }
    close(fd);
    return ok;
}

struct Job
{
    std::function<int32_t(UserAgentCore &)> fn;
    std::promise<int32_t> result;
};

} // namespace

struct Resolved
{
    uint64_t generation = 0;
    bool ok = false;
    sa address {};
};

// Name look-ups block, so they run on a thread of their own and come back through the job queue: the SIP thread
// also clocks the call audio. The queue is detached here when the stack stops, so a late answer is dropped. An
// answer the queue holds is kept here until the SIP thread takes it: a queue closed with answers still in it
// loses its messages, not the answers.
struct ResolverChannel
{
    std::mutex mutex;
    mqueue *queue = nullptr;
    std::vector<std::unique_ptr<Resolved>> queued;

    std::unique_ptr<Resolved> take(const Resolved *answer)
    {
        std::lock_guard lock(mutex);
        const auto found = std::find_if(queued.begin(), queued.end(),
            [answer](const std::unique_ptr<Resolved> &held) { return held.get() == answer; });
        if (found == queued.end()) {
            return nullptr;
        }
        std::unique_ptr<Resolved> taken = std::move(*found);
        queued.erase(found);
        return taken;
    }
};

namespace {

int authHandler(char **username, char **password, const char *, void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    int err = str_dup(username, core->user.c_str());
    err |= str_dup(password, core->password.c_str());
    return err;
}

UserAgentCore *g_traceCore = nullptr; // the one running stack, for the message tap below

// Every SIP message passes here. libre tells a session nothing when the peer refuses its re-INVITE, so final
// refusals of INVITEs are picked out here to settle a hold that waits for them.
void traceHandler(bool tx, enum sip_transp, const sa *, const sa *, const uint8_t *pkt, size_t len, void *)
{
    UserAgentCore *core = g_traceCore;
    if (core && core->sipTrace) {
        std::fprintf(stderr, "[pjw sip %s]\n%s\n", tx ? "send" : "recv",
            maskCredentials(std::string(reinterpret_cast<const char *>(pkt), len)).c_str());
    }
    if (tx || !core || len < 12 || std::memcmp(pkt, "SIP/2.0 ", 8) != 0) {
        return;
    }
    mbuf *mb = mbuf_alloc(len);
    sip_msg *msg = nullptr;
    if (mb && mbuf_write_mem(mb, pkt, len) == 0) {
        mbuf_set_pos(mb, 0);
        if (sip_msg_decode(&msg, mb) == 0 && !msg->req && msg->scode >= 300 && msg->scode != 401 && msg->scode != 407
            && msg->scode != 491 && pl_strcmp(&msg->cseq.met, "INVITE") == 0) {
            core->onInviteRefused(plText(msg->callid), msg->scode);
        }
    }
    mem_deref(msg);
    mem_deref(mb);
}

void onJob(int id, void *data, void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    if (id == JobResolved) {
        if (const std::unique_ptr<Resolved> resolved = core->resolver->take(static_cast<Resolved *>(data))) {
            core->onRegistrarResolved(*resolved);
        }
        return;
    }
    auto *job = static_cast<std::shared_ptr<Job> *>(data);
    (*job)->result.set_value((*job)->fn(*core));
    delete job;
}

void onNetworkSettled(void *arg)
{
    static_cast<UserAgentCore *>(arg)->checkNetwork();
}

void onNetworkTimer(void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    core->checkNetwork();
    tmr_start(&core->networkTimer, kNetworkCheckMs, onNetworkTimer, core);
}

// The kernel announces address, link and route changes here; the check waits for a burst of them to settle.
void onNetlink(int, void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    char buffer[8192];
    while (recv(core->netlinkFd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) { }
    tmr_start(&core->networkSettle, kNetworkSettleMs, onNetworkSettled, core);
}

void onStopTimer(void *)
{
    re_cancel();
}

void onSipExit(void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    if (core->stopping) {
        re_cancel();
    }
}

void onRetryRegistration(void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    if (core->wantRegistered && core->regState == RegFailed) {
        (void)core->startRegistration(false);
    }
}

void onKeepalive(int err, void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    if (!err) {
        return;
    }
    // The registrar's connection is gone: incoming calls cannot reach us until we register again.
    core->keepalive = static_cast<sip_keepalive *>(mem_deref(core->keepalive));
    core->registrationFailed(true);
}

void onRegisterResponse(int err, const sip_msg *msg, void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    if (err || !msg) {
        if (core->sipTrace) {
            std::fprintf(stderr, "[pjw] registration failed: %s\n", std::strerror(err));
        }
        // No answer (connection refused or lost, time-out): the network may come back.
        core->registrationFailed(true);
        return;
    }
    if (msg->scode < 200) {
        return;
    }
    if (msg->scode < 300) {
        core->retryDelay = 0;
        tmr_cancel(&core->retryTimer);
        if (!core->keepalive) {
            (void)sip_keepalive_start(&core->keepalive, core->stack, msg, 0, onKeepalive, core);
        }
        core->setRegState(RegRegistered);
        return;
    }
    // A registrar that is busy or timed out is asked again later; a refusal (credentials, forbidden) is final.
    core->registrationFailed(msg->scode == 408 || msg->scode >= 500);
}

int onOffer(mbuf **descp, const sip_msg *msg, void *arg)
{
    auto *call = static_cast<Call *>(arg);
    const bool hasBody = msg && mbuf_get_left(msg->mb) > 0;
    if (hasBody && !call->media.acceptOffer(msg->mb)) {
        return EPROTO;
    }
    return call->media.encode(descp, !hasBody);
}

void offerQueued(void *arg)
{
    auto *call = static_cast<Call *>(arg);
    if (call->queuedDirection >= 0 && call->session && !call->ended && call->offerSentAt == 0) {
        (void)renegotiate(call, sdp_dir(call->queuedDirection));
    }
}

int onAnswer(const sip_msg *msg, void *arg)
{
    auto *call = static_cast<Call *>(arg);
    if (!msg || mbuf_get_left(msg->mb) == 0) {
        return 0;
    }
    const bool accepted = call->media.acceptAnswer(msg->mb);
    if (call->offerSentAt != 0) {
        call->offerSentAt = 0;
        if (call->holdRequest) {
            // The peer took the hold or resume: only now does the line change.
            call->held = call->holdRequest->on;
            call->holdRequest->settle(0);
            call->holdRequest.reset();
        } else if (call->holdAbandoned) {
            // Nobody waits for this answer any more and the line was reported unchanged: go back to it.
            call->holdAbandoned = false;
            call->queuedDirection = call->held ? SDP_SENDONLY : SDP_SENDRECV;
        }
        if (call->queuedDirection >= 0 && call->session) {
            // On the next turn of the loop: the stack acknowledges this answer once we return, and the far end
            // takes the next offer only after that ACK.
            tmr_start(&call->queuedOffer, 0, offerQueued, call);
        }
    }
    return accepted ? 0 : EPROTO;
}

} // namespace

// Offers the given direction in a re-INVITE, or queues it while an earlier one is still unanswered.
int renegotiate(Call *call, sdp_dir direction)
{
    if (call->offerSentAt != 0 && tmr_jiffies() - call->offerSentAt < 10000) {
        call->queuedDirection = direction;
        return 0;
    }
    call->media.setLocalDirection(direction);
    mbuf *offer = nullptr;
    int err = call->media.encode(&offer, true);
    if (!err) {
        err = sipsess_modify(call->session, offer);
    }
    mem_deref(offer);
    if (!err) {
        call->offerSentAt = tmr_jiffies();
        call->queuedDirection = -1;
    }
    return err;
}

namespace {

// The dialog's ids: on a response to our INVITE From carries our tag; on the far end's ACK it carries theirs.
void rememberDialog(Call *call, const sip_msg *msg)
{
    const bool response = !msg->req;
    call->callId = plText(msg->callid);
    call->localTag = plText(response ? msg->from.tag : msg->to.tag);
    call->remoteTag = plText(response ? msg->to.tag : msg->from.tag);
}

void onProgress(const sip_msg *msg, void *arg)
{
    auto *call = static_cast<Call *>(arg);
    if (call->ended) {
        return; // a call we ended (replaced, cancelled) says nothing more
    }
    if (msg && call->remoteTag.empty() && pl_isset(&msg->to.tag)) {
        rememberDialog(call, msg); // the early dialog, which a call replacing this one names
    }
    if (msg && (msg->scode == 180 || msg->scode == 183)) {
        call->core->owner->post(EventCallState, call->id, StateEarly, call->remoteText);
    }
    // Early media (ringback or announcements from the network) is played as soon as its answer is in; the
    // media event waits for the call to be answered, since the host takes it as "connected".
    if (msg && msg->scode == 183 && call->media.hasRemote() && !call->media.running() && call->media.start()) {
        call->core->ensureTicking();
    }
}

void onEstablished(const sip_msg *msg, void *arg)
{
    auto *call = static_cast<Call *>(arg);
    if (call->ended) {
        return; // replaced or hung up before its ACK or answer came in: it never becomes confirmed
    }
    if (msg) {
        rememberDialog(call, msg);
    }
    call->established = true;
    call->core->owner->post(EventCallState, call->id, StateConfirmed, call->remoteText);
    if (call->media.start()) {
        call->core->ensureTicking();
        call->core->owner->post(EventMedia, call->id, call->media.secure() ? 1 : 0, call->remoteText);
    }
}

void onInfo(struct sip *stack, const sip_msg *msg, void *)
{
    (void)sip_treply(nullptr, stack, msg, 200, "OK");
}

void onIncomingRefer(struct sip *stack, const sip_msg *msg, void *)
{
    // This client transfers calls but does not act on transfer requests from the far end.
    (void)sip_treply(nullptr, stack, msg, 603, "Decline");
}

void onClosed(int err, const sip_msg *msg, void *arg)
{
    auto *call = static_cast<Call *>(arg);
    if (!call->incoming && !call->established && !call->ended) {
        // Our call never came up: the host is told the far end's final answer (busy, declined, not found...).
        const int status = msg && !msg->req ? int(msg->scode) : (err == ETIMEDOUT ? 408 : 0);
        if (status >= 300) {
            call->core->owner->post(EventRefused, call->id, status, call->remoteText);
        }
    }
    if (call->transferActive && call->transferAccepted && !call->ended) {
        // The transferee hanging up on us (its BYE: libre closes the session with ECONNRESET) while it carries out
        // the transfer is its way of saying it is done; a call lost otherwise says nothing about the transfer.
        finishTransfer(call, err == ECONNRESET ? TransferDone : TransferUnreported);
    }
    call->core->endCall(call, true);
}

} // namespace

// The end of a transfer that the far end accepted: the host is told how it came out (before the call's end, when the
// call ends with it), and the call can be transferred again.
void finishTransfer(Call *call, int code)
{
    tmr_cancel(&call->referExpiry);
    call->referRequest = static_cast<struct sip_request *>(mem_deref(call->referRequest));
    const int partner = call->transferPartner;
    call->transferActive = false;
    call->transferAccepted = false;
    call->transferPartner = -1;
    call->core->owner->post(EventTransfer, call->id, code, call->remoteText);
    if (code == TransferDone && !call->ended) {
        // The far end reached the target: the replaced consultation leg and our leg are done, in that order, so the
        // last call the host sees go is the party that was transferred.
        UserAgentCore *core = call->core;
        if (Call *other = core->find(partner)) {
            core->endCall(other, true);
        }
        core->endCall(call, true);
    }
}

// A transfer attempt that the far end never took (refused, not answered, not sent): the call stays as it was.
void dropTransfer(Call *call, int32_t rc)
{
    call->referRequest = static_cast<struct sip_request *>(mem_deref(call->referRequest));
    call->transferActive = false;
    call->transferAccepted = false;
    call->transferPartner = -1;
    if (call->transferRequest) {
        call->transferRequest->settle(rc);
        call->transferRequest.reset();
    }
}

namespace {

void onReferExpired(void *arg)
{
    auto *call = static_cast<Call *>(arg);
    if (call->transferActive && call->transferAccepted) {
        std::fprintf(stderr, "[pjw] call %d: the transfer's subscription expired without an outcome\n", call->id);
        finishTransfer(call, TransferUnreported);
    }
}

void keepReportsFor(Call *call, uint64_t ms)
{
    tmr_start(&call->referExpiry, ms, onReferExpired, call);
}

// The far end took the REFER (its 2xx, or a first report that overtook it). Told to the host before its caller
// returns, so the call shows as transferring before any outcome.
void acceptTransfer(Call *call, uint64_t subscriptionMs)
{
    if (call->transferAccepted) {
        return;
    }
    call->transferAccepted = true;
    keepReportsFor(call, subscriptionMs);
    call->core->owner->post(EventTransfer, call->id, TransferUnderWay, call->remoteText);
    if (call->transferRequest) {
        call->transferRequest->settle(0);
        call->transferRequest.reset();
    }
}

int sendRefer(Call *call);

int referContact(enum sip_transp tp, const sa *src, const sa *, mbuf *mb, void *arg)
{
    auto *call = static_cast<Call *>(arg);
    sip_contact contact {};
    sip_contact_set(&contact, call->core->user.c_str(), src, tp);
    return mbuf_printf(mb, "%H", sip_contact_print, &contact);
}

void onReferAnswer(int err, const sip_msg *msg, void *arg)
{
    auto *call = static_cast<Call *>(arg);
    if (!call->transferActive || call->transferAccepted) {
        return; // a report came first, or the attempt is over
    }
    if (!err && msg && msg->scode < 200) {
        return;
    }
    if (!err && msg && msg->scode < 300) {
        const sip_hdr *expires = sip_msg_hdr(msg, SIP_HDR_EXPIRES);
        const uint64_t seconds = expires ? boundedNumber(plText(expires->val), kLongestSubscriptionSeconds) : 0;
        acceptTransfer(call, seconds > 0 ? seconds * 1000 : kFirstReportMs);
        return;
    }
    if (!err && msg && (msg->scode == 401 || msg->scode == 407) && sip_auth_authenticate(call->referAuth, msg) == 0
        && sendRefer(call) == 0) {
        return;
    }
    std::fprintf(
        stderr, "[pjw] call %d: the REFER was not taken (%d)\n", call->id, msg && !err ? int(msg->scode) : -err);
    dropTransfer(call, -2);
}

int sendRefer(Call *call)
{
    return sip_drequestf(&call->referRequest, call->core->stack, true, "REFER", sipsess_dialog(call->session), 0,
        call->referAuth, referContact, onReferAnswer, call, "%sContent-Length: 0\r\n\r\n", call->referHeaders.c_str());
}

// A NOTIFY of the far end about one of our REFERs (RFC 3515): its message/sipfrag body carries the status of the
// transferee's call to the target, its Subscription-State how long it goes on reporting.
void onReferReport(UserAgentCore *core, Call *call, const sip_msg *msg)
{
    // Reports belong to the REFER under way: nothing of ours is subscribed any more once the outcome is in or the
    // subscription ran out, and a report on an earlier attempt (its id is that REFER's CSeq) is about nothing.
    const sip_hdr *eventHeader = sip_msg_hdr(msg, SIP_HDR_EVENT);
    sipevent_event event {};
    const bool named = eventHeader && sipevent_event_decode(&event, &eventHeader->val) == 0 && pl_isset(&event.id);
    if (!call->transferActive || (named && boundedNumber(plText(event.id), UINT64_MAX) < call->referCSeq)) {
        (void)sip_treply(nullptr, core->stack, msg, 481, "Subscription Does Not Exist");
        return;
    }
    if (!sip_dialog_rseq_valid(sipsess_dialog(call->session), msg)) {
        (void)sip_treply(nullptr, core->stack, msg, 500, "Bad Sequence");
        return;
    }
    sipevent_substate state {};
    const sip_hdr *stateHeader = sip_msg_hdr(msg, SIP_HDR_SUBSCRIPTION_STATE);
    if (!stateHeader || sipevent_substate_decode(&state, &stateHeader->val) != 0) {
        (void)sip_treply(nullptr, core->stack, msg, 400, "Bad Subscription-State Header");
        return;
    }
    // A report is a message/sipfrag opening with a status line (RFC 3515); one that is not is answered as such and
    // decides nothing. A report without a body only says how the subscription stands.
    const std::string body(reinterpret_cast<const char *>(mbuf_buf(msg->mb)), mbuf_get_left(msg->mb));
    if (!body.empty() && !msg_ctype_cmp(&msg->ctyp, "message", "sipfrag")) {
        (void)sip_treplyf(nullptr, nullptr, core->stack, msg, false, 415, "Unsupported Media Type",
            "Accept: message/sipfrag\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    const int status = sipfragStatus(body);
    if (!body.empty() && status == 0) {
        (void)sip_treply(nullptr, core->stack, msg, 400, "Bad Sipfrag Status Line");
        return;
    }
    (void)sip_treply(nullptr, core->stack, msg, 200, "OK");
    const uint64_t expires
        = pl_isset(&state.expires) ? boundedNumber(plText(state.expires), kLongestSubscriptionSeconds) : 0;
    acceptTransfer(call, expires > 0 ? expires * 1000 : kFirstReportMs);
    if (status >= 200) {
        if (status >= 300) {
            std::fprintf(stderr, "[pjw] call %d: the transfer failed at the far end (%d)\n", call->id, status);
        }
        finishTransfer(call, status < 300 ? TransferDone : TransferFailed);
        return;
    }
    if (state.state == SIPEVENT_TERMINATED) {
        // Reports that ended without the target reached count as a failure; a subscription that merely ran out at
        // the far end says nothing either way.
        const bool ranOut = state.reason == SIPEVENT_TIMEOUT;
        std::fprintf(stderr, "[pjw] call %d: the transfer's reports %s without an outcome\n", call->id,
            ranOut ? "ran out" : "ended");
        finishTransfer(call, ranOut ? TransferUnreported : TransferFailed);
        return;
    }
    if (expires > 0) {
        keepReportsFor(call, expires * 1000);
    }
}

bool onRequestForReports(const sip_msg *msg, void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    if (pl_strcmp(&msg->met, "NOTIFY") != 0 || !pl_isset(&msg->to.tag)) {
        return false;
    }
    const sip_hdr *event = sip_msg_hdr(msg, SIP_HDR_EVENT);
    std::string package = event ? plText(event->val) : std::string();
    package = package.substr(0, package.find_first_of("; \t"));
    std::transform(package.begin(), package.end(), package.begin(), ::tolower);
    if (package != "refer") {
        return false;
    }
    if (Call *call = findDialog(core, plText(msg->callid), plText(msg->to.tag), plText(msg->from.tag))) {
        onReferReport(core, call, msg);
        return true;
    }
    return false; // not one of our calls: the event socket answers it
}

} // namespace

void refuseInvite(UserAgentCore *core, const sip_msg *msg, uint16_t status, const char *reason)
{
    core->answers.remember(
        plText(msg->callid), plText(msg->via.branch), plText(msg->from.tag), status, reason, tmr_jiffies());
    (void)sip_treply(nullptr, core->stack, msg, status, reason);
}

void rejectRinging(Call *call, uint16_t status, const char *reason)
{
    call->core->answers.remember(call->callId, call->inviteBranch, call->remoteTag, status, reason, tmr_jiffies());
    (void)sipsess_reject(call->session, status, reason, nullptr);
}

namespace {

void onIncoming(const sip_msg *msg, void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    // Calls only come through the registrar whose certificate was verified; anything else is refused.
    if (!core->registration || !sa_cmp(&msg->src, &core->registrar, SA_ADDR)) {
        (void)sip_treply(nullptr, core->stack, msg, 403, "Forbidden");
        return;
    }
    // The same INVITE again after our final answer: it is told that answer again, and nothing rings.
    if (const FinalAnswers::Answer *given
        = core->answers.find(plText(msg->callid), plText(msg->via.branch), plText(msg->from.tag), tmr_jiffies())) {
        (void)sip_treply(nullptr, core->stack, msg, given->status, given->reason.c_str());
        return;
    }
    const Takeover takeover = takeoverFor(core, msg);
    if (takeover.status != 0) {
        refuseInvite(core, msg, takeover.status, takeover.reason);
        return;
    }
    auto call = std::make_unique<Call>();
    call->core = core;
    call->id = core->nextCallId;
    call->incoming = true;
    call->remoteUri = plText(msg->from.auri);
    call->remoteText = remotePartyText(plText(msg->from.dname), call->remoteUri);
    call->callId = plText(msg->callid);
    call->remoteTag = plText(msg->from.tag);
    call->inviteBranch = plText(msg->via.branch);
    if (call->media.open(core->localAddress) != 0) {
        refuseInvite(core, msg, 500, "Server Internal Error");
        return;
    }
    if (takeover.replaced) {
        takeStateOf(call.get(), takeover.replaced);
    }
    const bool offered = mbuf_get_left(msg->mb) > 0;
    if (offered && !call->media.acceptOffer(msg->mb)) {
        refuseInvite(core, msg, 488, "Not Acceptable Here");
        return;
    }
    // A call taking over one of ours is answered at once, without ringing; any other rings until the user answers.
    mbuf *answer = nullptr;
    if (takeover.replaced && call->media.encode(&answer, !offered) != 0) {
        refuseInvite(core, msg, 500, "Server Internal Error");
        return;
    }
    Call *raw = call.get();
    const int err = sipsess_accept(&raw->session, core->sessionSocket, msg, takeover.replaced ? 200 : 180,
        takeover.replaced ? "OK" : "Ringing", core->user.c_str(), "application/sdp", answer, authHandler, core, false,
        onOffer, onAnswer, onEstablished, onInfo, onIncomingRefer, onClosed, raw, kDialogHeaders);
    mem_deref(answer);
    if (err) {
        refuseInvite(core, msg, 500, "Server Internal Error");
        return;
    }
    ++core->nextCallId;
    core->calls.emplace(raw->id, std::move(call));
    if (takeover.replaced) {
        // The new party carries on in the replaced call's place; that call ends (BYE, or CANCEL while it rings).
        takeOver(core, raw, takeover);
        return;
    }
    core->owner->post(EventIncoming, raw->id, 0, raw->remoteText);
    core->owner->post(EventCallState, raw->id, StateIncoming, raw->remoteText);
}

void onReap(void *arg)
{
    static_cast<UserAgentCore *>(arg)->finished.clear();
}

void onTickTimer(void *arg)
{
    static_cast<UserAgentCore *>(arg)->onTick();
}

} // namespace

int32_t UserAgentCore::setup()
{
    int err = mqueue_alloc(&jobs, onJob, this);
    sa servers[4];
    uint32_t serverCount = 4;
    char resolverDomain[64] = "";
    if (dns_srv_get(resolverDomain, sizeof resolverDomain, servers, &serverCount) || serverCount == 0) {
        sa_set_str(&servers[0], "127.0.0.1", 53);
        serverCount = 1;
    }
    err |= dnsc_alloc(&dns, nullptr, servers, serverCount);
    err |= sip_alloc(&stack, dns, 32, 32, 32, "Tervanis Softphone", onSipExit, this);
    if (err) {
        return err;
    }
    g_traceCore = this;
    sip_set_trace_handler(stack, traceHandler);
    resolver = std::make_shared<ResolverChannel>();
    resolver->queue = jobs;
    watchNetwork();
    err = tls_alloc(&tlsContext, TLS_METHOD_SSLV23, nullptr, nullptr);
    if (err) {
        return err;
    }
    // libre's SIP transport checks neither the chain nor the name by itself: both are enforced on the context
    // that every connection is made from.
    SSL_CTX *ssl = tls_openssl_context(tlsContext);
    SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ssl);
    SSL_CTX_set_min_proto_version(ssl, TLS1_2_VERSION);
    if (!caFile.empty() && tls_add_ca(tlsContext, caFile.c_str()) != 0) {
        std::fprintf(stderr, "pjsip_wrapper: could not load the CA file %s\n", caFile.c_str());
    }
    err = sip_listen(&replacesOutsideInvite, stack, true, onRequestWithReplaces, this);
    err |= sipsess_listen(&sessionSocket, stack, 32, onIncoming, this);
    err |= sip_listen(&referReports, stack, true, onRequestForReports, this);
    err |= sipevent_listen(&eventSocket, stack, 32, 32, nullptr, nullptr);
    return err;
}

void UserAgentCore::setRegState(int code)
{
    if (code == regState) {
        return;
    }
    regState = code;
    owner->post(EventRegistration, -1, code, std::string());
}

int32_t UserAgentCore::registerAccount(const std::string &u, const std::string &p, const std::string &d)
{
    user = u;
    password = p;
    domain = d;
    wantRegistered = true;
    return startRegistration();
}

void UserAgentCore::registrationFailed(bool retry)
{
    setRegState(RegFailed);
    if (!retry || !wantRegistered) {
        return;
    }
    retryDelay = retryDelay == 0 ? kFirstRetryMs : std::min(retryDelay * 2, kLastRetryMs);
    tmr_start(&retryTimer, retryDelay, onRetryRegistration, this);
}

// Every registration works the registrar's address, our own address and the transport out again: the network may
// have changed since the last one.
int32_t UserAgentCore::startRegistration(bool announce)
{
    keepalive = static_cast<sip_keepalive *>(mem_deref(keepalive));
    registration = static_cast<sipreg *>(mem_deref(registration));
    if (announce) {
        tmr_cancel(&retryTimer);
        retryDelay = 0;
        regState = 0;
        setRegState(RegRegistering);
    }

    if (user.empty() || !isSafeSipToken(user) || !parseHostPort(domain, &target)) {
        registrationFailed(false);
        return -1;
    }
    const uint64_t generation = ++resolveGeneration;
    if (target.isIp) {
        sa address {};
        if (sa_set_str(&address, target.host.c_str(), target.port) != 0) {
            registrationFailed(false);
            return -1;
        }
        return sendRegister(address);
    }
    std::thread([channel = resolver, host = target.host, port = target.port, generation] {
        auto resolved = std::make_unique<Resolved>();
        resolved->generation = generation;
        addrinfo hints {};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
            sa_set_sa(&resolved->address, found->ai_addr);
            sa_set_port(&resolved->address, port);
            resolved->ok = true;
            freeaddrinfo(found);
        }
        std::lock_guard lock(channel->mutex);
        if (channel->queue && mqueue_push(channel->queue, JobResolved, resolved.get()) == 0) {
            channel->queued.push_back(std::move(resolved));
        }
    }).detach();
    return 0;
}

void UserAgentCore::onRegistrarResolved(const Resolved &resolved)
{
    if (resolved.generation != resolveGeneration || !wantRegistered || stopping) {
        return; // a newer registration (or none) took over
    }
    if (!resolved.ok) {
        registrationFailed(true);
        return;
    }
    (void)sendRegister(resolved.address);
}

bool UserAgentCore::bindTransport(const sa &local)
{
    if (transportAdded && sa_cmp(&local, &localAddress, SA_ADDR)) {
        return true;
    }
    if (transportAdded) {
        // Our address changed: connections and call media on the old one are dead, so the calls end here
        // rather than linger without audio, and the transport is made again on the new address.
        std::vector<Call *> live;
        for (auto &entry : calls) {
            live.push_back(entry.second.get());
        }
        for (Call *call : live) {
            endCall(call, true);
        }
        if (sipTrace) {
            re_fprintf(stderr, "[pjw] local address changed to %j\n", &local);
        }
        sip_transp_flush(stack);
        transportAdded = false;
    }
    if (sip_transp_add(stack, SIP_TRANSP_TLS, &local, tlsContext) != 0) {
        return false;
    }
    localAddress = local;
    transportAdded = true;
    return true;
}

int32_t UserAgentCore::sendRegister(const sa &address)
{
    registrar = address;
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(tls_openssl_context(tlsContext));
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (target.isIp) {
        X509_VERIFY_PARAM_set1_host(param, nullptr, 0);
        X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str());
    } else {
        X509_VERIFY_PARAM_set1_ip(param, nullptr, 0);
        X509_VERIFY_PARAM_set1_host(param, target.host.c_str(), 0);
    }

    sa local {};
    if (!sourceAddressFor(registrar, &local) || !bindTransport(local)) {
        registrationFailed(true); // no route to the registrar yet
        return -1;
    }

    char proxy[128];
    re_snprintf(proxy, sizeof proxy, "sip:%J;transport=tls", &registrar);
    outboundProxy = proxy;
    aor = "sip:" + user + "@" + domain;
    const std::string registrarUri = "sip:" + domain + ";transport=tls";
    const char *routes[] = {outboundProxy.c_str()};
    const int err = sipreg_register(&registration, stack, registrarUri.c_str(), aor.c_str(), nullptr, aor.c_str(),
        kRegisterExpires, user.c_str(), routes, 1, 0, authHandler, this, false, onRegisterResponse, this, nullptr,
        nullptr);
    if (err) {
        if (sipTrace) {
            std::fprintf(stderr, "[pjw] registration not sent: %s\n", std::strerror(err));
        }
        registrationFailed(true);
        return -1;
    }
    return 0;
}

void UserAgentCore::watchNetwork()
{
    netlinkFd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlinkFd >= 0) {
        sockaddr_nl local {};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (bind(netlinkFd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
            || fd_listen(netlinkFd, FD_READ, onNetlink, this) != 0) {
            close(netlinkFd);
            netlinkFd = -1;
        }
    }
    tmr_start(&networkTimer, kNetworkCheckMs, onNetworkTimer, this);
}

// After a network change: when the way to the registrar now leaves from another address, register again from it.
void UserAgentCore::checkNetwork()
{
    if (!wantRegistered || !transportAdded || stopping) {
        return;
    }
    sa now {};
    if (!sourceAddressFor(registrar, &now)) {
        return; // no route at the moment; the next change will tell
    }
    if (sa_cmp(&now, &localAddress, SA_ADDR)) {
        return;
    }
    (void)startRegistration(true);
}

void UserAgentCore::onInviteRefused(const std::string &callId, int status)
{
    for (auto &entry : calls) {
        Call *call = entry.second.get();
        if (call->ended || call->callId != callId || call->offerSentAt == 0) {
            continue;
        }
        // The peer kept the session as it was: so do we.
        call->offerSentAt = 0;
        call->media.setLocalDirection(call->held ? SDP_SENDONLY : SDP_SENDRECV);
        std::fprintf(stderr, "[pjw] call %d: the peer refused the %s (%d)\n", call->id,
            call->holdRequest && !call->holdRequest->on ? "resume" : "hold", status);
        if (call->holdRequest) {
            call->holdRequest->settle(-3);
            call->holdRequest.reset();
        }
        call->holdAbandoned = false;
        call->queuedDirection = -1;
    }
}

std::string UserAgentCore::targetUri(const std::string &target) const
{
    if (target.rfind("sip:", 0) == 0) {
        return target;
    }
    if (target.find('@') != std::string::npos) {
        return "sip:" + target;
    }
    return "sip:" + target + "@" + domain;
}

int32_t UserAgentCore::placeCall(const std::string &target)
{
    if (!registration || regState != RegRegistered) {
        return -2;
    }
    sa now {};
    if (sourceAddressFor(registrar, &now) && !sa_cmp(&now, &localAddress, SA_ADDR)) {
        // The network moved under us and the registration still names the old address.
        (void)startRegistration(true);
        return -2;
    }
    const std::string uri = targetUri(target);
    if (!isSafeSipUri(uri)) {
        return -3;
    }
    auto call = std::make_unique<Call>();
    call->core = this;
    call->id = nextCallId;
    call->remoteUri = uri;
    call->remoteText = "<" + uri + ">";
    if (call->media.open(localAddress) != 0 || !call->media.offerSrtp()) {
        return -4;
    }
    mbuf *offer = nullptr;
    if (call->media.encode(&offer, true) != 0) {
        return -4;
    }
    Call *raw = call.get();
    const char *routes[] = {outboundProxy.c_str()};
    const int err = sipsess_connect(&raw->session, sessionSocket, uri.c_str(), nullptr, aor.c_str(), user.c_str(),
        routes, 1, "application/sdp", offer, authHandler, this, false, onOffer, onAnswer, onProgress, onEstablished,
        onInfo, onIncomingRefer, onClosed, raw, kDialogHeaders);
    mem_deref(offer);
    if (err) {
        return -5;
    }
    ++nextCallId;
    calls.emplace(raw->id, std::move(call));
    owner->post(EventCallState, raw->id, StateCalling, raw->remoteText);
    return raw->id;
}

Call *UserAgentCore::find(int id)
{
    const auto it = calls.find(id);
    return it == calls.end() || it->second->ended ? nullptr : it->second.get();
}

void UserAgentCore::endCall(Call *call, bool notify)
{
    if (call->ended) {
        return;
    }
    call->ended = true;
    call->media.stop();
    markEnding(this, call);
    // A transfer still under way goes with the call (the user hung up): no outcome is reported for it.
    tmr_cancel(&call->referExpiry);
    call->transferActive = false;
    // Dropping the session sends BYE or CANCEL as its state requires; the object itself goes on the next turn,
    // since this may run inside one of its own handlers.
    const int id = call->id;
    const std::string remote = call->remoteText;
    const auto it = calls.find(id);
    if (it != calls.end()) {
        finished.push_back(std::move(it->second));
        calls.erase(it);
    }
    scheduleReap();
    if (notify) {
        owner->post(EventCallState, id, StateDisconnected, remote);
    }
}

void UserAgentCore::scheduleReap()
{
    tmr_start(&reapTimer, 0, onReap, this);
}

void UserAgentCore::ensureTicking()
{
    if (ticking) {
        return;
    }
    if (!source) {
        source = makeAudioSource(sourceSpec, captureDevice);
    }
    if (!sink) {
        sink = makeAudioSink(sinkSpec, playbackDevice);
    }
    ticking = true;
    nextTick = tmr_jiffies();
    tmr_start(&tickTimer, 0, onTickTimer, this);
}

void UserAgentCore::onTick()
{
    const uint64_t now = tmr_jiffies();
    // After a stall the missed frames are all played, so nothing said meanwhile is lost (the queues after the clock
    // give the delay back); only past a second are they given up.
    if (now > nextTick + kCatchUpMs) {
        nextTick = now;
    }
    // Behind, the packets that came in meanwhile still wait in the sockets, which the loop reads one packet a turn:
    // the missed frames wait until they are in, else they would play silence and what came in would only be delay.
    uint64_t packets = 0;
    for (const auto &entry : calls) {
        packets += entry.second->media.packetsIn();
    }
    const bool packetsComing = packets != packetsSeen;
    packetsSeen = packets;
    if (packetsComing && now >= nextTick + kFrameMs) {
        tmr_start(&tickTimer, 1, onTickTimer, this); // not 0: the loop reads its sockets before the next turn
        return;
    }
    const int captured = nextTick + kFrameMs > now && source ? source->frameAgeMs() : AudioSource::kNoClock;
    while (nextTick <= now) {
        mixFrame();
        nextTick += kFrameMs;
    }
    followCapture(captured);
    bool active = false;
    for (const auto &entry : calls) {
        active = active || entry.second->media.running();
    }
    if (!active) {
        ticking = false;
        source.reset();
        sink.reset();
        return;
    }
    tmr_start(&tickTimer, nextTick - now, onTickTimer, this);
}

void UserAgentCore::followCapture(int captured)
{
    // The clock keeps pace with the microphone: it reads each frame a few milliseconds after the frame comes in, so
    // what is said does not wait up to a whole frame for the clock. It moves once a second at most, by what the
    // frames waited at the least (or a little later when one was not in yet), so the packets it sends keep an even
    // pace.
    if (captured == AudioSource::kNotYet) {
        captureLate = true;
    } else if (captured >= 0) {
        captureWaited = std::min(captureWaited, captured);
    }
    if (++captureTicks < kCaptureWindowTicks) {
        return;
    }
    if (captureLate) {
        nextTick += 2;
    } else if (captureWaited != INT_MAX && captureWaited > kCaptureLeadMs) {
        nextTick -= uint64_t(captureWaited - kCaptureLeadMs);
    }
    captureTicks = 0;
    captureWaited = INT_MAX;
    captureLate = false;
}

void UserAgentCore::mixFrame()
{
    Frame mic {};
    source->read(mic);
    applyGain(mic, micGain);

    std::vector<std::pair<Call *, Frame>> heard;
    for (auto &entry : calls) {
        Call *call = entry.second.get();
        if (!call->media.running()) {
            continue;
        }
        Frame rx {};
        call->media.receive(rx);
        if (call->held) {
            rx.fill(0);
        }
        heard.emplace_back(call, rx);
    }

    Frame out {};
    for (auto &[call, rx] : heard) {
        addInto(out, rx);
        Frame tx {};
        if (!call->media.muted()) {
            tx = mic;
        }
        if (call->conference) {
            // Local three-way mix: each conference party also hears the other.
            for (auto &[other, otherRx] : heard) {
                if (other != call && other->conference) {
                    addInto(tx, otherRx);
                }
            }
        }
        call->media.send(tx, !call->held);
        if (call->media.needsInfoDtmf() && call->session) {
            const char digit = call->media.takeInfoDigit();
            mbuf *body = mbuf_alloc(64);
            mbuf_printf(body, "Signal=%c\r\nDuration=160\r\n", digit);
            mbuf_set_pos(body, 0);
            (void)sipsess_info(call->session, "application/dtmf-relay", body, nullptr, nullptr);
            mem_deref(body);
        }
    }
    if (!heard.empty()) {
        applyGain(out, speakerGain);
        sink->write(out);
    }
}

void UserAgentCore::teardownSessions()
{
    std::vector<Call *> live;
    for (auto &entry : calls) {
        live.push_back(entry.second.get());
    }
    for (Call *call : live) {
        if (call->incoming && !call->answered && call->session) {
            rejectRinging(call, 486, "Busy Here");
        }
        endCall(call, true);
    }
    finished.clear();
    tmr_cancel(&retryTimer);
    keepalive = static_cast<sip_keepalive *>(mem_deref(keepalive));
    registration = static_cast<sipreg *>(mem_deref(registration));
}

void UserAgentCore::release()
{
    if (resolver) {
        std::lock_guard lock(resolver->mutex);
        resolver->queue = nullptr;
        resolver->queued.clear();
    }
    if (g_traceCore == this) {
        g_traceCore = nullptr;
    }
    if (netlinkFd >= 0) {
        fd_close(netlinkFd);
        close(netlinkFd);
        netlinkFd = -1;
    }
    tmr_cancel(&networkTimer);
    tmr_cancel(&networkSettle);
    tmr_cancel(&tickTimer);
    tmr_cancel(&reapTimer);
    tmr_cancel(&stopTimer);
    tmr_cancel(&retryTimer);
    keepalive = static_cast<sip_keepalive *>(mem_deref(keepalive));
    calls.clear();
    finished.clear();
    source.reset();
    sink.reset();
    registration = static_cast<sipreg *>(mem_deref(registration));
    sessionSocket = static_cast<sipsess_sock *>(mem_deref(sessionSocket));
    referReports = static_cast<sip_lsnr *>(mem_deref(referReports));
    replacesOutsideInvite = static_cast<sip_lsnr *>(mem_deref(replacesOutsideInvite));
    eventSocket = static_cast<sipevent_sock *>(mem_deref(eventSocket));
    if (stack) {
        sip_close(stack, true);
    }
    stack = static_cast<sip *>(mem_deref(stack));
    tlsContext = static_cast<tls *>(mem_deref(tlsContext));
    dns = static_cast<dnsc *>(mem_deref(dns));
    jobs = static_cast<mqueue *>(mem_deref(jobs));
}

// ---------------------------------------------------------------------------------------------------------------

UserAgent &UserAgent::instance()
{
    static UserAgent agent;
    return agent;
}

bool UserAgent::setHostApi(const PjwHostApi *api)
{
    if (!api || api->version != PJW_HOST_API_VERSION || !api->post) {
        return false;
    }
    std::lock_guard lock(m_postMutex);
    m_host = *api;
    return true;
}

void UserAgent::setEventPort(int64_t port)
{
    std::lock_guard lock(m_postMutex);
    m_port = port;
}

void UserAgent::post(int type, int id, int code, const std::string &remote)
{
    const std::string text
        = std::to_string(type) + '\x1f' + std::to_string(id) + '\x1f' + std::to_string(code) + '\x1f' + remote;
    std::lock_guard lock(m_postMutex);
    if (m_host.post) {
        m_host.post(m_host.context, m_port, text.c_str());
    }
}

int32_t UserAgent::start()
{
    std::lock_guard lock(m_lifecycle);
    if (m_running) {
        return 0;
    }
    std::promise<int32_t> started;
    auto startedFuture = started.get_future();
    m_thread = std::thread([this, &started] {
        if (libre_init() != 0) {
            started.set_value(-1);
            return;
        }
        watchAllDescriptors();
        auto *core = new UserAgentCore;
        core->owner = this;
        core->caFile = envOr("PJW_CA_FILE");
        core->sourceSpec = envOr("PJW_AUDIO_SOURCE");
        core->sinkSpec = envOr("PJW_AUDIO_SINK");
        core->sipTrace = envOr("PJW_SIP_TRACE") == "1";
        const int32_t err = core->setup();
        if (err) {
            core->release();
            delete core;
            libre_close();
            started.set_value(-2);
            return;
        }
        m_core = core;
        started.set_value(0);
        re_main(nullptr);
        core->release();
        delete core;
        libre_close();
    });
    const int32_t rc = startedFuture.get();
    if (rc != 0) {
        m_thread.join();
        m_core = nullptr;
        return rc;
    }
    m_running = true;
    return 0;
}

void UserAgent::shutdown()
{
    std::lock_guard lock(m_lifecycle);
    if (!m_running) {
        return;
    }
    runOnStack(
        [](UserAgentCore &core) {
            core.wantRegistered = false;
            core.teardownSessions();
            core.stopping = true;
            // Give the BYEs and the de-registration a moment to be answered, then stop either way.
            sip_close(core.stack, false);
            tmr_start(&core.stopTimer, 1500, onStopTimer, nullptr);
            return 0;
        },
        -1);
    m_thread.join();
    m_running = false;
    m_core = nullptr;
}

int32_t UserAgent::runOnStack(std::function<int32_t(UserAgentCore &)> fn, int32_t fallback)
{
    if (!m_running || !m_core) {
        return fallback;
    }
    if (std::this_thread::get_id() == m_thread.get_id()) {
        return fn(*m_core); // called back from within an event hand-off
    }
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    auto result = job->result.get_future();
    auto *handle = new std::shared_ptr<Job>(job);
    if (mqueue_push(m_core->jobs, 0, handle) != 0) {
        delete handle;
        return fallback;
    }
    if (result.wait_for(std::chrono::milliseconds(kJobTimeoutMs)) != std::future_status::ready) {
        return fallback;
    }
    return result.get();
}

int32_t UserAgent::registerAccount(
    const std::string &user, const std::string &password, const std::string &domain, const std::string &transport)
{
    if (transport != "tls") {
        return -1;
    }
    return runOnStack([=](UserAgentCore &core) { return core.registerAccount(user, password, domain); }, -1);
}

int32_t UserAgent::unregisterAccount()
{
    return runOnStack(
        [](UserAgentCore &core) {
            tmr_cancel(&core.retryTimer);
            core.retryDelay = 0;
            core.wantRegistered = false;
            ++core.resolveGeneration;
            core.keepalive = static_cast<sip_keepalive *>(mem_deref(core.keepalive));
            core.registration = static_cast<sipreg *>(mem_deref(core.registration));
            core.regState = 0;
            return 0;
        },
        -1);
}

int32_t UserAgent::reregister()
{
    return runOnStack(
        [](UserAgentCore &core) {
            if (core.user.empty()) {
                return -1;
            }
            return core.startRegistration();
        },
        -1);
}

int32_t UserAgent::call(const std::string &target)
{
    return runOnStack([=](UserAgentCore &core) { return core.placeCall(target); }, -1);
}

int32_t UserAgent::answer(int32_t id)
{
    return runOnStack(
        [=](UserAgentCore &core) {
            Call *call = core.find(id);
            if (!call || !call->incoming || call->answered || !call->session) {
                return -1;
            }
            mbuf *desc = nullptr;
            // Without an offer in the INVITE, ours goes in the 200 and the answer comes in the ACK.
            if (call->media.encode(&desc, !call->media.hasRemote()) != 0) {
                return -1;
            }
            const int err = sipsess_answer(call->session, 200, "OK", desc, kDialogHeaders);
            mem_deref(desc);
            if (err) {
                return -1;
            }
            call->answered = true;
            core.owner->post(EventCallState, id, StateConnecting, call->remoteText);
            return 0;
        },
        -1);
}

int32_t UserAgent::hangup(int32_t id)
{
    return runOnStack(
        [=](UserAgentCore &core) {
            Call *call = core.find(id);
            if (!call) {
                return -1;
            }
            if (call->incoming && !call->answered && call->session) {
                rejectRinging(call, 603, "Decline");
            }
            core.endCall(call, true);
            return 0;
        },
        -1);
}

// Holding or resuming is applied only once the peer took the re-INVITE; a refusal or no answer in time leaves the
// line as it was (a late acceptance is then undone).
int32_t UserAgent::hold(int32_t id, bool on)
{
    auto request = std::make_shared<HoldRequest>();
    request->on = on;
    auto outcome = request->outcome.get_future();
    const int32_t issued = runOnStack(
        [=](UserAgentCore &core) {
            Call *call = core.find(id);
            if (!call || !call->established || !call->session) {
                return -1;
            }
            if (call->held == on && !call->holdRequest && call->offerSentAt == 0) {
                return 0;
            }
            if (call->offerSentAt != 0 && tmr_jiffies() - call->offerSentAt < 10000) {
                return -5; // an earlier re-INVITE is still out
            }
            call->holdAbandoned = false;
            if (renegotiate(call, on ? SDP_SENDONLY : SDP_SENDRECV) != 0) {
                call->media.setLocalDirection(call->held ? SDP_SENDONLY : SDP_SENDRECV);
                return -2;
            }
            call->holdRequest = request;
            return 1;
        },
        -1);
    if (issued != 1) {
        return issued;
    }
    if (outcome.wait_for(std::chrono::milliseconds(kHoldAnswerMs)) == std::future_status::ready) {
        return outcome.get();
    }
    runOnStack(
        [=](UserAgentCore &core) {
            Call *call = core.find(id);
            if (call && call->holdRequest == request) {
                call->holdRequest.reset();
                call->holdAbandoned = true;
            }
            return 0;
        },
        0);
    // The answer may have come in just before the request was let go.
    if (outcome.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
        return outcome.get();
    }
    return -4;
}

int32_t UserAgent::mute(int32_t id, bool on)
{
    return runOnStack(
        [=](UserAgentCore &core) {
            Call *call = core.find(id);
            if (!call) {
                return -1;
            }
            call->media.setMuted(on);
            return 0;
        },
        -1);
}

int32_t UserAgent::dtmf(int32_t id, const std::string &digits)
{
    return runOnStack(
        [=](UserAgentCore &core) {
            Call *call = core.find(id);
            if (!call || !call->established) {
                return -1;
            }
            return call->media.queueDigits(digits) ? 0 : -2;
        },
        -1);
}

namespace {

// Sends the REFER on the SIP thread; 1 when it went out (the far end's answer then settles request).
int32_t startTransfer(UserAgentCore &core, Call *call, const std::string &referTo, int partner,
    const std::shared_ptr<HoldRequest> &request)
{
    call->referHeaders = "Refer-To: <" + referTo + ">\r\nReferred-By: <" + core.aor + ">\r\n";
    if (!call->referAuth && sip_auth_alloc(&call->referAuth, authHandler, &core, false) != 0) {
        return -2;
    }
    call->transferActive = true;
    call->transferAccepted = false;
    call->transferPartner = partner;
    call->transferRequest = request;
    call->referCSeq = sip_dialog_lseq(sipsess_dialog(call->session)); // the CSeq the next request takes
    if (sendRefer(call) != 0) {
        call->transferRequest.reset();
        dropTransfer(call, -2);
        return -2;
    }
    return 1;
}

} // namespace

// A transfer returns once the far end took the REFER (0: the call is being transferred, and its outcome follows as
// an event) or refused it; the outcome itself is not waited for: the target may take long to answer.
int32_t UserAgent::awaitReferAnswer(
    int32_t id, const std::shared_ptr<HoldRequest> &request, std::future<int32_t> &answer, int32_t issued)
{
    if (issued != 1) {
        return issued;
    }
    if (answer.wait_for(std::chrono::milliseconds(kReferAnswerMs)) == std::future_status::ready) {
        return answer.get();
    }
    runOnStack(
        [=](UserAgentCore &core) {
            Call *call = core.find(id);
            if (call && call->transferRequest == request) {
                call->transferRequest.reset(); // an answer coming later still reaches the host as events
            }
            return 0;
        },
        0);
    if (answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
        return answer.get();
    }
    return -4;
}

int32_t UserAgent::blindTransfer(int32_t id, const std::string &target)
{
    auto request = std::make_shared<HoldRequest>();
    auto answer = request->outcome.get_future();
    const int32_t issued = runOnStack(
        [=](UserAgentCore &core) {
            Call *call = core.find(id);
            if (!call || !call->established || !call->session || call->transferActive) {
                return -1;
            }
            const std::string uri = throughRegistrar(core.targetUri(target), core.domain);
            if (!isSafeSipUri(uri)) {
                return -3;
            }
            return startTransfer(core, call, uri, -1, request);
        },
        -1);
    return awaitReferAnswer(id, request, answer, issued);
}

int32_t UserAgent::attendedTransfer(int32_t id, int32_t other)
{
    auto request = std::make_shared<HoldRequest>();
    auto answer = request->outcome.get_future();
    const int32_t issued = runOnStack(
        [=](UserAgentCore &core) {
            Call *call = core.find(id);
            Call *consult = core.find(other);
            if (!call || !consult || call == consult || !call->established || !consult->established || !call->session
                || call->transferActive || consult->callId.empty()) {
                return -1;
            }
            const std::string referTo = replacesReferTo(throughRegistrar(consult->remoteUri, core.domain),
                consult->callId, consult->remoteTag, consult->localTag);
            return startTransfer(core, call, referTo, other, request);
        },
        -1);
    return awaitReferAnswer(id, request, answer, issued);
}

int32_t UserAgent::merge(int32_t id, int32_t other)
{
    return runOnStack(
        [=](UserAgentCore &core) {
            Call *first = core.find(id);
            Call *second = core.find(other);
            if (!first || !second || first == second) {
                return -1;
            }
            for (Call *call : {first, second}) {
                call->conference = true;
                if (call->held && call->session && renegotiate(call, SDP_SENDRECV) == 0) {
                    call->held = false;
                }
            }
            return 0;
        },
        -1);
}

void UserAgent::refreshDevices()
{
    const AudioDeviceList list = listAudioDevices();
    std::string text;
    for (size_t i = 0; i < list.devices.size(); ++i) {
        const AudioDevice &device = list.devices[i];
        text += std::to_string(i) + "|" + std::to_string(device.inChannels) + "|" + std::to_string(device.outChannels)
            + "|" + device.name + "\n";
    }
    std::lock_guard lock(m_deviceMutex);
    m_deviceText = text;
}

const char *UserAgent::audioDeviceText()
{
    refreshDevices();
    std::lock_guard lock(m_deviceMutex);
    return m_deviceText.c_str();
}

namespace {

int32_t matchDevice(const std::vector<AudioDevice> &devices, const std::string &name, bool capture)
{
    auto usable = [capture](const AudioDevice &d) { return capture ? d.inChannels > 0 : d.outChannels > 0; };
    for (size_t i = 0; i < devices.size(); ++i) {
        if (usable(devices[i]) && devices[i].name == name) {
            return int32_t(i);
        }
    }
    std::string wanted = name;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::tolower);
    for (size_t i = 0; i < devices.size(); ++i) {
        std::string candidate = devices[i].name;
        std::transform(candidate.begin(), candidate.end(), candidate.begin(), ::tolower);
        if (usable(devices[i]) && !wanted.empty() && candidate.find(wanted) != std::string::npos) {
            return int32_t(i);
        }
    }
    return -1;
}

} // namespace

int32_t UserAgent::setCaptureDevice(int32_t index)
{
    const AudioDeviceList list = listAudioDevices();
    if (index >= int32_t(list.devices.size()) || (index >= 0 && list.devices[index].inChannels == 0)) {
        return -1;
    }
    const std::string device = index < 0 ? std::string() : list.devices[index].sourceName;
    return runOnStack(
        [=](UserAgentCore &core) {
            core.captureDevice = device;
            if (core.source && core.sourceSpec.empty()) {
                core.source = makeAudioSource(core.sourceSpec, device);
            }
            return 0;
        },
        -1);
}

int32_t UserAgent::setPlaybackDevice(int32_t index)
{
    const AudioDeviceList list = listAudioDevices();
    if (index >= int32_t(list.devices.size()) || (index >= 0 && list.devices[index].outChannels == 0)) {
        return -1;
    }
    const std::string device = index < 0 ? std::string() : list.devices[index].sinkName;
    return runOnStack(
        [=](UserAgentCore &core) {
            core.playbackDevice = device;
            if (core.sink && core.sinkSpec.empty()) {
                core.sink = makeAudioSink(core.sinkSpec, device);
            }
            return 0;
        },
        -1);
}

int32_t UserAgent::setCaptureDeviceByName(const std::string &name)
{
    const int32_t index = matchDevice(listAudioDevices().devices, name, true);
    if (index < 0 || setCaptureDevice(index) != 0) {
        return -1;
    }
    return index;
}

int32_t UserAgent::setPlaybackDeviceByName(const std::string &name)
{
    const int32_t index = matchDevice(listAudioDevices().devices, name, false);
    if (index < 0 || setPlaybackDevice(index) != 0) {
        return -1;
    }
    return index;
}

int32_t UserAgent::useSharedCapture()
{
    const int32_t index = listAudioDevices().defaultSource;
    if (index < 0 || setCaptureDevice(index) != 0) {
        return -1;
    }
    return index;
}

int32_t UserAgent::setMicLevel(float gain)
{
    const float clamped = std::clamp(gain, 0.0f, 2.0f);
    return runOnStack(
        [=](UserAgentCore &core) {
            core.micGain = clamped;
            return 0;
        },
        -1);
}

int32_t UserAgent::setSpeakerLevel(float gain)
{
    const float clamped = std::clamp(gain, 0.0f, 2.0f);
    return runOnStack(
        [=](UserAgentCore &core) {
            core.speakerGain = clamped;
            return 0;
        },
        -1);
}

} // namespace pjw
