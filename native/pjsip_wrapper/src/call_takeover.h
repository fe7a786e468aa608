#pragma once

// Calls taking over one of ours (INVITE with Replaces, RFC 3891): finding the dialog named, answering for it, and
// what the line taking over and the other lines become.

#include "sip_text.h"

#include <re.h>

#include <cstdint>
#include <string>

namespace pjw {

struct Call;
struct UserAgentCore;

// What an INVITE with Replaces (RFC 3891) asks of us: the call whose dialog it takes over, or the answer refusing it.
struct Takeover
{
    Call *replaced = nullptr;
    uint16_t status = 0;
    const char *reason = nullptr;
    ReplacesTarget target;
};

// A call of ours, still up, in the dialog these ids name.
Call *findDialog(
    UserAgentCore *core, const std::string &callId, const std::string &localTag, const std::string &remoteTag);

Takeover takeoverFor(UserAgentCore *core, const sip_msg *msg);

// Listens before the dialogs do: a request other than INVITE carrying Replaces is refused as malformed.
bool onRequestWithReplaces(const sip_msg *msg, void *arg);

// The line taking over a dialog carries on as that line stood.
void takeStateOf(Call *call, const Call *replaced);

// The line taking over, just answered, carries on in the replaced call's place; that call ends.
void takeOver(UserAgentCore *core, Call *taking, const Takeover &takeover);

// The dialog of a call we end, while its BYE or CANCEL is out.
void markEnding(UserAgentCore *core, const Call *call);

} // namespace pjw
