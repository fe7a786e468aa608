#include "call_takeover.h"

#include "user_agent_core.h"

namespace pjw {

namespace {

// Whether the call, still up, is in the dialog these ids name.
bool holdsDialog(Call *call, const std::string &callId, const std::string &localTag, const std::string &remoteTag)
{
    if (call->ended || !call->session) {
        return false;
    }
    if (!call->localTag.empty()) {
        return call->callId == callId && call->localTag == localTag && call->remoteTag == remoteTag;
    }
    if (!call->incoming || !call->answered) {
        return false;
    }
    // A call we answered whose ACK is not in yet: only its dialog knows the tag our 200 gave it.
    sip_msg probe {};
    probe.req = true;
    pl_set_str(&probe.callid, callId.c_str());
    pl_set_str(&probe.to.tag, localTag.c_str());
    pl_set_str(&probe.from.tag, remoteTag.c_str());
    return sip_dialog_cmp(sipsess_dialog(call->session), &probe);
}

// A live call taking over: every other live line goes on hold first, as when the user answers a call, so no
// voice passes between it and them. The hold applies here at once; the re-INVITE tells the far end. A line whose
// resume is still out counts as live: the resume is withdrawn (its caller told it did not apply) and the hold is
// offered once the far end has answered it. The parties of a conference the taking call joins stay in it.
void holdOtherLines(UserAgentCore *core, const Call *taking, const Call *replaced)
{
    for (auto &entry : core->calls) {
        Call *other = entry.second.get();
        const bool resuming = other->held && other->holdRequest && !other->holdRequest->on;
        if (other == taking || other == replaced || other->ended || (other->held && !resuming) || !other->session
            || !(other->established || other->answered) || (taking->conference && other->conference)) {
            continue;
        }
        if (resuming) {
            other->holdRequest->settle(-3);
            other->holdRequest.reset();
        }
        other->held = true;
        other->conference = false;
        (void)renegotiate(other, SDP_SENDONLY);
        core->owner->post(EventHeld, other->id, 1, other->remoteText);
    }
}

// The replaced call's own transfer can no longer come out: it ends with no outcome known, and the consultation
// that was waiting for it goes too. A REFER not yet taken is given up.
void endTransferOf(Call *replaced)
{
    if (!replaced->transferActive) {
        return;
    }
    if (!replaced->transferAccepted) {
        dropTransfer(replaced, -4);
        return;
    }
    const int partner = replaced->transferPartner;
    finishTransfer(replaced, TransferUnreported);
    if (Call *consultation = replaced->core->find(partner)) {
        replaced->core->endCall(consultation, true);
    }
}

} // namespace

Call *findDialog(
    UserAgentCore *core, const std::string &callId, const std::string &localTag, const std::string &remoteTag)
{
    for (auto &entry : core->calls) {
        Call *call = entry.second.get();
        if (holdsDialog(call, callId, localTag, remoteTag)) {
            return call;
        }
    }
    return nullptr;
}

Takeover takeoverFor(UserAgentCore *core, const sip_msg *msg)
{
    const uint32_t count = sip_msg_xhdr_count(msg, "Replaces");
    if (count == 0) {
        return {};
    }
    const sip_hdr *header = sip_msg_xhdr(msg, "Replaces");
    ReplacesTarget target;
    if (count > 1 || !header || !parseReplaces(plText(header->val), &target)) {
        return {nullptr, 400, "Bad Replaces Header"};
    }
    // The to-tag is ours as RFC 3891 has it; some transferors write the tags the other way round. A call ringing
    // here has no tag of ours yet (and a Replaces names both): it is an early dialog we did not start, which is not
    // ours to give away.
    Call *call = findDialog(core, target.callId, target.toTag, target.fromTag);
    if (!call) {
        call = findDialog(core, target.callId, target.fromTag, target.toTag);
    }
    if (call) {
        if ((call->established || call->answered) && target.earlyOnly) {
            return {nullptr, 486, "Busy Here", target};
        }
        return {call, 0, nullptr, target};
    }
    // A dialog is replaced once: one already taken over, or hung up, is on its way out.
    if (core->ending.names(target, tmr_jiffies())) {
        return {nullptr, 603, "Declined", target};
    }
    return {nullptr, 481, "Call/Transaction Does Not Exist", target};
}

// RFC 3891: Replaces belongs in an INVITE only; any other request carrying it is malformed. Listens before the
// dialogs do, so no BYE, UPDATE or NOTIFY is acted on with one.
bool onRequestWithReplaces(const sip_msg *msg, void *arg)
{
    auto *core = static_cast<UserAgentCore *>(arg);
    if (pl_strcmp(&msg->met, "INVITE") == 0 || pl_strcmp(&msg->met, "ACK") == 0
        || sip_msg_xhdr_count(msg, "Replaces") == 0) {
        return false;
    }
    (void)sip_treply(nullptr, core->stack, msg, 400, "Replaces Only In INVITE");
    return true;
}

// The line taking over a dialog carries on as that line stood: held, it is answered held; muted, it stays muted; in
// the conference, it is in the conference in its place.
void takeStateOf(Call *call, const Call *replaced)
{
    call->held = replaced->held;
    call->conference = replaced->conference;
    call->media.setMuted(replaced->media.muted());
    if (call->held) {
        call->media.setLocalDirection(SDP_SENDONLY);
    }
}

void takeOver(UserAgentCore *core, Call *taking, const Takeover &takeover)
{
    taking->answered = true;
    Call *replaced = takeover.replaced;
    if (!taking->held) {
        holdOtherLines(core, taking, replaced);
    }
    if (taking->held) {
        // Told before the takeover itself, so the line is held from the first the host hears of it: whatever the host
        // last knew of the replaced line (a hold whose answer it has not had yet), it never shows live on its way.
        core->owner->post(EventHeld, taking->id, 1, taking->remoteText);
    }
    core->owner->post(EventReplacing, taking->id, replaced->id, taking->remoteText);
    endTransferOf(replaced);
    // Kept as the Replaces named it: a dialog whose ACK was not in yet has no tag of ours on record.
    core->ending.add(takeover.target.callId, takeover.target.toTag, takeover.target.fromTag, tmr_jiffies());
    core->endCall(replaced, true);
}

void markEnding(UserAgentCore *core, const Call *call)
{
    if (!call->localTag.empty()) {
        core->ending.add(call->callId, call->localTag, call->remoteTag, tmr_jiffies());
    }
}

} // namespace pjw
